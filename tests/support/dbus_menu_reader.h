// Reading a com.canonical.dbusmenu layout as a desktop's panel does (GetLayout's reply).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/desktop/bus_handles.h"

// One item of a menu's layout as the host reads it, its properties written as text.
struct LayoutNode {
    // The item's id as read from its layout struct; zero until readLayout fills it.
    int32_t id = 0;
    // Only string, boolean and 32-bit integer values keep their content, as the text itself,
    // "true"/"false" or decimal digits; a value of any other type is stored as an empty string
    // under its key.
    std::map<std::string, std::string> properties;
    std::vector<LayoutNode> children;
};

// Reads one a{sv} dictionary by entering the array, then each entry and its variant, and leaving
// them in reverse order. It returns the first negative sd-bus result, or else the array's exit
// result. A key that appears twice keeps its later value.
inline int readProperties(sd_bus_message* m, std::map<std::string, std::string>* properties) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    // Entering returns 0 once the array has no entries left, which ends the loop with r at 0 and
    // moves on to leaving the array.
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        sd_bus_message_read(m, "s", &key);
        // The peeked signature, such as "s" for a text, both chooses the branch below and is
        // needed to enter the variant.
        sd_bus_message_peek_type(m, &type, &contents);
        sd_bus_message_enter_container(m, 'v', contents);
        std::string value;
        if (contents[0] == 's') {
            const char* text = nullptr;
            sd_bus_message_read(m, "s", &text);
            value = text;
        } else if (contents[0] == 'b') {
            int flag = 0;
            sd_bus_message_read(m, "b", &flag);
            value = flag ? "true" : "false";
        } else if (contents[0] == 'i') {
            int32_t number = 0;
            sd_bus_message_read(m, "i", &number);
            value = std::to_string(number);
        } else {
            sd_bus_message_skip(m, contents);
        }
        // The first exit leaves the variant and the second leaves the dict entry; only the
        // second's result decides whether the loop goes on.
        sd_bus_message_exit_container(m);
        r = sd_bus_message_exit_container(m);
        (*properties)[key] = value;
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// Reads one (ia{sv}av) struct recursively: the id, the properties, then each child. The message
// must already be positioned at the struct.
inline int readLayout(sd_bus_message* m, LayoutNode* node) {
    int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_read(m, "i", &node->id);
    if (r >= 0) r = readProperties(m, &node->properties);
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "v");
    // Each child arrives wrapped in a variant whose signature is the whole struct; a result of 0
    // means there are no more children.
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
        node->children.emplace_back();
        r = readLayout(m, &node->children.back());
        if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    // This leaves the children array, and the return leaves the struct.
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r < 0 ? r : sd_bus_message_exit_container(m);
}
