// The edit box's logic: what each editing action does to the text, the caret and the selection.
#include <gtest/gtest.h>

#include <functional>

#include "platform/edit_field.h"

namespace {

using qn::EditField;
using qn::EditKey;

// Every character 10 pixels wide, lines 16 pixels high.
constexpr int kCharWidth = 10;
// Every line is 16 pixels high, so a two-line view is 32 pixels.
constexpr int kLineHeight = 16;

// The measure callback turns a run of code points into pixels: 10 per character. Cases that pass 0
// as maxLength accept text of any length.
EditField makeField(bool multiLine, int maxLength) {
    return EditField(multiLine, maxLength, kLineHeight,
                     [](std::u32string_view run) { return int(run.size()) * kCharWidth; });
}

TEST(EditFieldTest, EditingActions) {
    struct Case {
        const char* name;
        bool multiLine;
        int maxLength;
        const char* start;
        std::function<void(EditField&)> act;
        const char* text;
        // The selection runs between selectionStart and the caret, in either order. The caret can
        // sit before the start, as in the word and shift+home cases.
        size_t selectionStart;  // equal to the caret's place when nothing is selected
        size_t caret;
    };
    // Places count code points, not UTF-8 bytes: "名前" moves the caret to 2. A double click at x =
    // 70 lands in "yamada", which is selected from 5 to 11. The limit trims inserted text to what
    // fits. After select-all, all 3 characters are freed, so "xyz" fits. A multi-line box turns
    // "\r\n" and "\r" into "\n". The composition's two characters put caretX at (1 + 2) * 10. End
    // puts the caret at column 4; "x" holds only column 1, and the next Down returns to column 4
    // of the third line, 7 + 4 = 11.
    const Case cases[] = {
        {"typing inserts at the caret", false, 0, "ac",
         [](EditField& f) {
             f.pressKey(EditKey::Right, false);
             f.insertText("b");
         },
         "abc", 2, 2},
        {"backspace at the start does nothing", false, 0, "abc",
         [](EditField& f) { f.pressKey(EditKey::Backspace, false); }, "abc", 0, 0},
        {"backspace and delete take one character", false, 0, "abcd",
         [](EditField& f) {
             f.pressKey(EditKey::Right, false);
             f.pressKey(EditKey::Right, false);
             f.pressKey(EditKey::Backspace, false);
             f.pressKey(EditKey::Delete, false);
         },
         "ad", 1, 1},
        {"typing replaces the selection", false, 0, "hello world",
         [](EditField& f) {
             f.pressKey(EditKey::End, true);
             f.insertText("名前");
         },
         "名前", 2, 2},
        {"shift+arrows select, an arrow collapses the selection", false, 0, "abcdef",
         [](EditField& f) {
             f.pressKey(EditKey::End, false);
             f.pressKey(EditKey::Left, true);
             f.pressKey(EditKey::Left, true);
             f.pressKey(EditKey::Left, false);
         },
         "abcdef", 4, 4},
        {"shift+home selects back to the start", false, 0, "abc",
         [](EditField& f) {
             f.pressKey(EditKey::End, false);
             f.pressKey(EditKey::Home, true);
         },
         "abc", 0, 0},
        {"a double click selects the word under it", false, 0, "taro yamada",
         [](EditField& f) { f.selectWordAt(7 * kCharWidth, 0); }, "taro yamada", 5, 11},
        {"a double click on Japanese takes the run of it", false, 0, "名前 は",
         [](EditField& f) { f.selectWordAt(5, 0); }, "名前 は", 0, 2},
        {"a drag selects from the press", false, 0, "abcdef",
         [](EditField& f) {
             f.pressAt(4 * kCharWidth, 0, false);
             f.dragTo(kCharWidth, 0);
         },
         "abcdef", 1, 1},
        {"typing stops at the limit", false, 5, "abc",
         [](EditField& f) {
             f.pressKey(EditKey::End, false);
             f.insertText("defgh");
         },
         "abcde", 5, 5},
        {"a full box takes nothing more", false, 3, "abc",
         [](EditField& f) {
             f.pressKey(EditKey::End, false);
             f.insertText("d");
         },
         "abc", 3, 3},
        {"the limit counts what the selection frees", false, 3, "abc",
         [](EditField& f) {
             f.pressKey(EditKey::SelectAll, false);
             f.insertText("xyzw");
         },
         "xyz", 3, 3},
        {"a one-line box keeps the first line of a paste", false, 0, "",
         [](EditField& f) { f.insertText("first\r\nsecond"); }, "first", 5, 5},
        {"a multi-line box takes line ends as they come", true, 0, "", [](EditField& f) { f.insertText("a\r\nb\rc"); },
         "a\nb\nc", 5, 5},
        {"cut removes the selection", false, 0, "abcdef",
         [](EditField& f) {
             f.pressKey(EditKey::Right, false);
             f.pressKey(EditKey::Right, true);
             f.pressKey(EditKey::Right, true);
             EXPECT_EQ(f.cutSelection(), "bc");
         },
         "adef", 1, 1},
        {"composition shows at the caret and is committed by inserting", false, 0, "ab",
         [](EditField& f) {
             f.pressKey(EditKey::Right, false);
             f.setComposition("たろ");
             EXPECT_EQ(f.text(), "ab") << "composed text is not the box's yet";
             EXPECT_EQ(f.caretX(), 3 * kCharWidth);
             f.insertText("太郎");
             EXPECT_TRUE(f.composition().empty());
         },
         "a太郎b", 3, 3},
        {"up and down keep the column", true, 0, "abcd\nx\nabcd",
         [](EditField& f) {
             f.pressKey(EditKey::End, false);
             f.pressKey(EditKey::Down, false);
             f.pressKey(EditKey::Down, false);
         },
         "abcd\nx\nabcd", 11, 11},
        {"home and end stay on the caret's line", true, 0, "ab\ncd",
         [](EditField& f) {
             f.pressKey(EditKey::Down, false);
             f.pressKey(EditKey::End, true);
         },
         "ab\ncd", 3, 5},
        {"enter makes a new line only in a multi-line box", false, 0, "ab",
         [](EditField& f) { f.pressKey(EditKey::NewLine, false); }, "ab", 0, 0},
    };
    for (const Case& c : cases) {
        EditField field = makeField(c.multiLine, c.maxLength);
        field.setText(c.start);
        c.act(field);
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(field.selectionStart(), c.selectionStart) << c.name;
        EXPECT_EQ(field.caret(), c.caret) << c.name;
    }
}

// Text set by the program is not cut to the limit of 3, the tab is removed, and the caret goes to
// the start.
TEST(EditFieldTest, TextsSetByTheProgramPassTheLimitAndDropControlCharacters) {
    EditField field = makeField(false, 3);
    field.setText("abc\tdefg");
    EXPECT_EQ(field.text(), "abcdefg");
    EXPECT_EQ(field.caret(), 0u);
}

TEST(EditFieldTest, TheViewScrollsToKeepTheCaretVisible) {
    EditField field = makeField(false, 0);
    field.setViewSize(100, kLineHeight);
    // 15 characters are 150 pixels in a 100-pixel view, so the scroll must keep the caret's x of
    // 150 within the view.
    field.insertText("0123456789ABCDE");  // 150 pixels: the caret went past the right edge
    EXPECT_GT(field.scrollX(), 50);
    EXPECT_LE(field.scrollX(), 150);
    field.pressKey(EditKey::Home, false);
    EXPECT_EQ(field.scrollX(), 0);
    // A click lands on the character under the pointer in the scrolled view.
    field.pressKey(EditKey::End, false);
    const int scrolled = field.scrollX();
    field.pressAt(22, 0, false);
    // Adding half a character rounds to the nearest boundary. With a scroll of 50, (50 + 22 + 5) /
    // 10 = 7.
    EXPECT_EQ(field.caret(), size_t((scrolled + 22 + kCharWidth / 2) / kCharWidth));

    EditField lines = makeField(true, 0);
    lines.setViewSize(100, 2 * kLineHeight);
    lines.insertText("1\n2\n3\n4");
    EXPECT_EQ(lines.firstVisibleLine(), 2u);
}

TEST(EditFieldTest, MalformedUtf8BecomesReplacementCharacters) {
    // 0xFF can never begin a sequence, and E3 81 is a three-byte sequence cut short. Each of those
    // three bytes becomes its own U+FFFD.
    EXPECT_EQ(qn::decodeUtf8("a\xFF\xE3\x81"), (std::u32string{U'a', 0xFFFD, 0xFFFD, 0xFFFD}));
    // Round trip through mixed text, including a four-byte code point.
    EXPECT_EQ(qn::encodeUtf8(qn::decodeUtf8("名前 Taro 😀")), "名前 Taro 😀");
}

}  // namespace
