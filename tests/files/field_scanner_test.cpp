// The field scanners on their own: what `file_fields` stores and what `file_field_count` counts.
#include <gtest/gtest.h>

#include "resource/field_scanner.h"

namespace {

TEST(FieldScannerTest, FieldsAndCountsFollowQuotesLineEndsAndEmptyLines) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> fields;
        int64_t count;
    };
    const Case cases[] = {
        {"quoted comma", "a, \"b,c\"\r\n", {"a", "\"b,c\""}, 2},
        {"empty file", "", {}, 0},
        {"words without commas", "one\r\ntwo\r\n", {}, 2},
        {"no line end", "a,b", {"a", "b"}, 1},
        {"empty line between", "a,b\r\n\r\nc,d\r\n", {"a", "b", "", "c", "d"}, 4},
        {"lone line ends", "a,b\rc,d\ne,f", {"a", "b", "c", "d", "e", "f"}, 5},
        {"blanks and quotes make an empty line", "a,b\n \t\"\"\nc,d\n", {"a", "b", "", "c", "d"}, 4},
        {"leading blanks are skipped", "  a,\t b  \n", {"a", "b  "}, 2},
        // The comma of the second line lies inside the single quotes opened on the first.
        {"single quotes carry over lines", "'a\nb,c'\nd,e\n", {"d", "e"}, 4},
        {"double quotes end with the line", "\"a\nb,c\n", {"b", "c"}, 3},
        {"empty fields", ",,\n", {"", "", ""}, 3},
        // 0x82 0x2C is one double-byte character whose trail byte is a comma.
        {"double-byte characters are whole", "\x82,x,y\n", {"\x82,x", "y"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qn::readFields(c.file), c.fields);
        EXPECT_EQ(qn::countFields(c.file), c.count);
    }
}

TEST(FieldScannerTest, AFieldKeepsAtMost4095Bytes) {
    const std::string longField(5000, 'x');
    const std::vector<std::string> fields = qn::readFields(longField + ",y\n");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::string(4095, 'x'));
    EXPECT_EQ(fields[1], "y");
}

}  // namespace
