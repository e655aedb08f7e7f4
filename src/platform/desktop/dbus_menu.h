// A menu exported as com.canonical.dbusmenu, the way a tray icon's menu reaches the desktop:
// the desktop reads the layout and draws the menu itself, then reports the item clicked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/bus_handles.h"
#include "platform/menu_model.h"

namespace qn {

class DbusMenu {
public:
    // Exports the menu at `path`; `chosen` receives the identifier of each item clicked.
    bool exportOn(sd_bus* bus, const char* path, std::function<void(uint32_t)> chosen);
    void withdraw();
    // Replaces the items; when they differ, an exported menu tells the desktop its layout changed.
    void setItems(const std::vector<MenuItem>& items);

private:
    // Items are numbered in the order they are listed, depth first; 0 is the root.
    struct Entry {
        const MenuItem* item = nullptr;  // null for the root
        std::vector<int32_t> children;
    };

    void number(const std::vector<MenuItem>& items, int32_t parent);
    const Entry* entry(int32_t id) const;
    int writeProperties(sd_bus_message* m, const Entry& entry, char** names) const;
    int writeLayout(sd_bus_message* m, int32_t id, int32_t depth, char** names) const;
    void click(int32_t id) const;

    static int getLayout(sd_bus_message* m, void* data, sd_bus_error* error);
    static int getGroupProperties(sd_bus_message* m, void* data, sd_bus_error* error);
    static int getProperty(sd_bus_message* m, void* data, sd_bus_error* error);
    static int event(sd_bus_message* m, void* data, sd_bus_error* error);
    static int eventGroup(sd_bus_message* m, void* data, sd_bus_error* error);
    static int aboutToShow(sd_bus_message* m, void* data, sd_bus_error* error);
    static int aboutToShowGroup(sd_bus_message* m, void* data, sd_bus_error* error);
    static const sd_bus_vtable kVtable[];

    std::vector<MenuItem> items_;
    std::vector<Entry> entries_{Entry{}};
    uint32_t revision_ = 1;
    sd_bus* bus_ = nullptr;
    std::string path_;
    BusSlotHandle slot_;
    std::function<void(uint32_t)> chosen_;
};

// The label as the desktop's menus mark access keys: '&' before the key becomes '_', "&&" a
// plain '&', and a plain '_' is doubled.
std::string accessKeyLabel(const std::string& caption);

}  // namespace qn
