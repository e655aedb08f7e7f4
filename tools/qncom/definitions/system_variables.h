// The system variables (numbers below 1000) as scripts name them: `@name` or `@name[i]`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qn::definitions {

enum class VariableType : uint8_t { None = 0, Integer = 1, Real = 2, Text = 3 };

enum class SystemIndexing : uint8_t {
    Plain,     // @name
    Index,     // @name[i]: the index is passed to the engine
    Family,    // @name[k] with a constant k: a row of consecutive variables, number + k
    Indirect,  // @name[reference, indices...]: another variable reached through a reference
};

struct SystemVariable {
    std::string_view name;
    int number;
    VariableType type;
    SystemIndexing indexing;
    int familySize;   // Family: how many consecutive numbers
    bool isWritable;  // assignable (texts only with plain `=`)
    std::string_view doc;
};

std::span<const SystemVariable> systemVariables();
const SystemVariable* findSystemVariable(std::string_view name);

}  // namespace qn::definitions
