/*
 * Serves a tree of MenuItem values over sd-bus as the com.canonical.dbusmenu interface. setItems
 * copies the tree and numbers it depth first into entries_, whose Entry records point into items_
 * and list their children's ids. The desktop then reads GetLayout, GetGroupProperties or
 * GetProperty; each item is turned into a short list of typed properties by propertiesOf and
 * written into a hand-built reply. Clicks reported through Event or EventGroup are checked by
 * click and passed to the callback given to exportOn. Because exportOn registers `this` as the
 * handlers' userdata, the object must keep its address while exported.
 */
#include "platform/desktop/dbus_menu.h"

#include <cstdlib>
#include <cstring>

namespace qn {

namespace {

// Used both when registering the object and when emitting LayoutUpdated, so signals and methods
// share one interface name.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// A string list read from a message, freed with it.
struct StringList {
    // A NULL-terminated array as sd_bus_message_read_strv hands it over; the destructor owns and
    // frees each string and then the array, so handlers can return early without leaking.
    char** strings = nullptr;
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    ~StringList() {
        // Stops at the first null entry and does nothing for a null array.
        for (char** each = strings; each && *each; ++each) std::free(*each);
        std::free(strings);
    }
};

// Names are matched exactly with strcmp; a null or empty list asks for everything. Example: names
// {"label"} accepts "label" and refuses "enabled".
bool wanted(char** names, const char* name) {
    if (!names || !*names) return true;  // no names: every property
    for (char** each = names; *each; ++each) {
        if (std::strcmp(*each, name) == 0) return true;
    }
    return false;
}

// One property of an item: a text or a number, by its D-Bus type.
struct Property {
    // Always a string literal in this file, so it is not owned.
    const char* name;
    // Serves both as the variant's one-character signature and to choose between text and number
    // when appending.
    char type;  // 's', 'b' or 'i'
    std::string text;
    // Booleans are kept as 0 or 1 here too, since sd-bus reads a 'b' value from an int.
    int number = 0;
};

// A separator has only a type and a disabled flag; any other item gets its converted label and
// enabled flag, plus a checkmark in the on state when checked and a submenu marker when it has
// children. Unchecked items carry no toggle properties at all. Example: caption "&Open", enabled,
// no children gives label "_Open" and enabled 1.
std::vector<Property> propertiesOf(const MenuItem& item) {
    if (item.caption.empty()) return {{"type", 's', "separator"}, {"enabled", 'b', {}, 0}};
    std::vector<Property> properties{{"label", 's', accessKeyLabel(item.caption)},
                                     {"enabled", 'b', {}, item.enabled ? 1 : 0}};
    if (item.checked) {
        properties.push_back({"toggle-type", 's', "checkmark"});
        properties.push_back({"toggle-state", 'i', {}, 1});
    }
    if (!item.children.empty()) properties.push_back({"children-display", 's', "submenu"});
    return properties;
}

// Writes one {sv} dictionary entry. Each step runs only if the previous one succeeded, and
// containers are closed in the reverse order they were opened; the first negative code is
// returned.
int appendProperty(sd_bus_message* m, const Property& property) {
    const char type[2] = {property.type, 0};
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", property.name);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
    if (r >= 0)
        r = property.type == 's' ? sd_bus_message_append(m, "s", property.text.c_str())
                                 : sd_bus_message_append_basic(m, property.type, &property.number);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// Deep comparison of everything propertiesOf and the numbering depend on, children included, so
// setItems can skip an unchanged tree without bumping the revision or signalling.
bool sameItems(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].caption != b[i].caption || a[i].identifier != b[i].identifier || a[i].enabled != b[i].enabled ||
            a[i].checked != b[i].checked || !sameItems(a[i].children, b[i].children))
            return false;
    }
    return true;
}

// The menu's own properties: version 3 of the protocol, left to right, shown normally.
int menuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*, sd_bus_error*) {
    // Only the four properties in the vtable reach this callback, so names are compared in turn.
    if (std::strcmp(property, "Version") == 0) return sd_bus_message_append(reply, "u", 3u);
    if (std::strcmp(property, "TextDirection") == 0) return sd_bus_message_append(reply, "s", "ltr");
    if (std::strcmp(property, "Status") == 0) return sd_bus_message_append(reply, "s", "normal");
    // The remaining case is IconThemePath, sent as an empty string array; the 0 is its element
    // count.
    return sd_bus_message_append(reply, "as", 0);  // IconThemePath
}

int unknownItem(sd_bus_error* error, int32_t id) {
    // Returns the negative code sd_bus_error_setf gives, so the handler's caller answers with this
    // error.
    return sd_bus_error_setf(error, "com.canonical.dbusmenu.Error.UnknownId", "no menu item %d", int(id));
}

}  // namespace

// Converts '&' markers to '_' markers. Trace: "Save && &Quit_x" becomes "Save & _Quit__x". A '&'
// as the last character has no key after it and falls through to the else branch, so it is copied
// unchanged.
std::string accessKeyLabel(const std::string& caption) {
    std::string label;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            label += caption[i + 1] == '&' ? "&" : "_";
            if (caption[i + 1] == '&') ++i;
        } else if (caption[i] == '_') {
            label += "__";
        } else {
            label += caption[i];
        }
    }
    return label;
}

// Properties are marked constant, matching menuProperty's fixed answers; the method handlers are
// static and find their menu through the userdata exportOn passes.
const sd_bus_vtable DbusMenu::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", menuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", DbusMenu::getLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", DbusMenu::getGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", DbusMenu::getProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", DbusMenu::event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", DbusMenu::eventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", DbusMenu::aboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", DbusMenu::aboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// On failure nothing is changed and false is returned. Otherwise the slot keeps the object
// registered until it is reset, and bus_ enables the LayoutUpdated signal in setItems.
bool DbusMenu::exportOn(sd_bus* bus, const char* path, std::function<void(uint32_t)> chosen) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, path, kInterface, kVtable, this) < 0) return false;
    slot_.reset(slot);
    bus_ = bus;
    path_ = path;
    chosen_ = std::move(chosen);
    return true;
}

// Resetting the slot removes the object from the bus; clearing bus_ stops setItems from emitting.
// The path and callback are kept.
void DbusMenu::withdraw() {
    slot_.reset();
    bus_ = nullptr;
}

void DbusMenu::setItems(const std::vector<MenuItem>& items) {
    // An identical tree leaves the revision and entries untouched.
    if (sameItems(items, items_)) return;
    items_ = items;
    // Old entries point into the replaced items_, so they are all dropped and only a fresh root is
    // kept before renumbering the copy.
    entries_.assign(1, Entry{});
    number(items_, 0);
    ++revision_;
    // The second argument 0 names the root as the changed parent, telling the desktop to reread
    // the whole tree; the emit result is not checked.
    if (bus_) sd_bus_emit_signal(bus_, path_.c_str(), kInterface, "LayoutUpdated", "ui", revision_, 0);
}

// Pre-order numbering: an item's id is the entry count before it is added. Example: items [A with
// child B, C] give root 0 with children {1, 3}, A = 1 with child {2}, B = 2, C = 3.
void DbusMenu::number(const std::vector<MenuItem>& items, int32_t parent) {
    for (const MenuItem& item : items) {
        const auto id = int32_t(entries_.size());
        // Indexed afresh on each pass instead of through a held reference, because the push_back
        // on the next line can reallocate entries_.
        entries_[size_t(parent)].children.push_back(id);
        entries_.push_back(Entry{&item, {}});
        number(item.children, id);
    }
}

const DbusMenu::Entry* DbusMenu::entry(int32_t id) const {
    // Valid ids run from 0, the root with a null item, to entries_.size() - 1; anything else gives
    // null.
    return id >= 0 && size_t(id) < entries_.size() ? &entries_[size_t(id)] : nullptr;
}

// The root has no item, so it gets only the submenu marker, still subject to the name filter.
int DbusMenu::writeProperties(sd_bus_message* m, const Entry& entry, char** names) const {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (entry.item) {
        for (const Property& property : propertiesOf(*entry.item)) {
            if (r >= 0 && wanted(names, property.name)) r = appendProperty(m, property);
        }
    } else if (r >= 0 && wanted(names, "children-display")) {
        r = appendProperty(m, {"children-display", 's', "submenu"});
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// depth −1: every level below; 0: the item alone.
int DbusMenu::writeLayout(sd_bus_message* m, int32_t id, int32_t depth, char** names) const {
    // The caller must pass a valid id: getLayout checks the parent, and child ids are valid by
    // construction. Each child is wrapped in a variant holding its own (ia{sv}av). A negative
    // depth stays negative and means no limit; a positive one is lowered by one per level.
    // Example: depth 1 from the root writes the top items, each with an empty child array.
    const Entry& item = entries_[size_t(id)];
    int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(m, "i", id);
    if (r >= 0) r = writeProperties(m, item, names);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
    // At depth 0 the child array is still opened and closed, so it goes out empty.
    if (depth != 0) {
        for (int32_t child : item.children) {
            if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
            if (r >= 0) r = writeLayout(m, child, depth < 0 ? depth : depth - 1, names);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// Only an enabled item without a sub-menu can be chosen; separators never are.
void DbusMenu::click(int32_t id) const {
    // Id 0, the root, has no item and is ignored like an unknown id.
    const Entry* chosen = entry(id);
    if (!chosen || !chosen->item) return;
    const MenuItem& item = *chosen->item;
    if (item.caption.empty() || !item.enabled || !item.children.empty()) return;
    // The callback can be empty, so it is tested before the call.
    if (chosen_) chosen_(item.identifier);
}

// Reads the parent id, depth and property names; an unknown parent is answered with UnknownId. The
// reply carries the current revision first and is sent from here; BusMessageHandle releases it on
// every path.
int DbusMenu::getLayout(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* menu = static_cast<DbusMenu*>(data);
    int32_t parent = 0;
    int32_t depth = 0;
    StringList names;
    int r = sd_bus_message_read(m, "ii", &parent, &depth);
    if (r >= 0) r = sd_bus_message_read_strv(m, &names.strings);
    if (r < 0) return r;
    if (!menu->entry(parent)) return unknownItem(error, parent);
    sd_bus_message* built = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &built)) < 0) return r;
    BusMessageHandle reply(built);
    r = sd_bus_message_append(reply.get(), "u", menu->revision_);
    if (r >= 0) r = menu->writeLayout(reply.get(), parent, depth, names.strings);
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

// The ids arrive as a raw int32 array and are copied into a vector so the list can be extended.
int DbusMenu::getGroupProperties(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* menu = static_cast<DbusMenu*>(data);
    const void* idBytes = nullptr;
    size_t size = 0;
    StringList names;
    int r = sd_bus_message_read_array(m, 'i', &idBytes, &size);
    if (r >= 0) r = sd_bus_message_read_strv(m, &names.strings);
    if (r < 0) return r;
    std::vector<int32_t> ids(size / sizeof(int32_t));
    if (size) std::memcpy(ids.data(), idBytes, ids.size() * sizeof(int32_t));
    // An empty id list asks for every item: ids 1 to entries_.size() - 1, the root left out.
    // Example: three entries after the root give [1, 2, 3].
    if (ids.empty()) {
        for (size_t id = 1; id < menu->entries_.size(); ++id) ids.push_back(int32_t(id));
    }
    sd_bus_message* built = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &built)) < 0) return r;
    BusMessageHandle reply(built);
    r = sd_bus_message_open_container(reply.get(), 'a', "(ia{sv})");
    for (int32_t id : ids) {
        const Entry* item = menu->entry(id);
        // Unknown ids are skipped without an error; once a write fails, the remaining ids are
        // skipped too and the failure is returned below.
        if (!item || r < 0) continue;
        r = sd_bus_message_open_container(reply.get(), 'r', "ia{sv}");
        if (r >= 0) r = sd_bus_message_append(reply.get(), "i", id);
        if (r >= 0) r = menu->writeProperties(reply.get(), *item, names.strings);
        if (r >= 0) r = sd_bus_message_close_container(reply.get());
    }
    if (r >= 0) r = sd_bus_message_close_container(reply.get());
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

// The root has no item, so asking for a property of id 0 gets UnknownId.
int DbusMenu::getProperty(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* menu = static_cast<DbusMenu*>(data);
    int32_t id = 0;
    const char* name = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &name);
    if (r < 0) return r;
    const Entry* item = menu->entry(id);
    if (!item || !item->item) return unknownItem(error, id);
    // A property propertiesOf does not produce for this item, such as toggle-type on an unchecked
    // one, ends in UnknownProperty below.
    for (const Property& property : propertiesOf(*item->item)) {
        if (std::strcmp(property.name, name) != 0) continue;
        sd_bus_message* built = nullptr;
        if ((r = sd_bus_message_new_method_return(m, &built)) < 0) return r;
        BusMessageHandle reply(built);
        const char type[2] = {property.type, 0};
        // Same variant layout as appendProperty, but without the surrounding dictionary entry.
        r = sd_bus_message_open_container(reply.get(), 'v', type);
        if (r >= 0)
            r = property.type == 's' ? sd_bus_message_append(reply.get(), "s", property.text.c_str())
                                     : sd_bus_message_append_basic(reply.get(), property.type, &property.number);
        if (r >= 0) r = sd_bus_message_close_container(reply.get());
        return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
    }
    return sd_bus_error_setf(error, "com.canonical.dbusmenu.Error.UnknownProperty", "no property %s", name);
}

int DbusMenu::event(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* menu = static_cast<DbusMenu*>(data);
    int32_t id = 0;
    const char* kind = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &kind);
    if (r < 0) return r;
    if (!menu->entry(id)) return unknownItem(error, id);
    // Only "clicked" acts; any other event kind still gets an empty reply. The data and timestamp
    // arguments are not read.
    if (std::strcmp(kind, "clicked") == 0) menu->click(id);
    return sd_bus_reply_method_return(m, "");
}

int DbusMenu::eventGroup(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* menu = static_cast<DbusMenu*>(data);
    std::vector<int32_t> unknown;
    int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
    if (r < 0) return r;
    // A return of 0 means the array has no more structs and ends the loop; a negative one is
    // returned at the check below.
    while ((r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
        int32_t id = 0;
        const char* kind = nullptr;
        if ((r = sd_bus_message_read(m, "is", &id, &kind)) < 0) return r;
        // Unknown ids are collected for the reply instead of failing the whole group.
        if (!menu->entry(id))
            unknown.push_back(id);
        else if (std::strcmp(kind, "clicked") == 0)
            menu->click(id);
        // The data variant and timestamp must be skipped before the struct can be exited.
        if ((r = sd_bus_message_skip(m, "vu")) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    sd_bus_message* built = nullptr;
    if ((r = sd_bus_message_new_method_return(m, &built)) < 0) return r;
    BusMessageHandle reply(built);
    // The reply lists the unknown ids and is empty when all were known.
    r = sd_bus_message_append_array(reply.get(), 'i', unknown.data(), unknown.size() * sizeof(int32_t));
    return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
}

// The menu is always up to date: nothing to do before it opens.
int DbusMenu::aboutToShow(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }

int DbusMenu::aboutToShowGroup(sd_bus_message* m, void*, sd_bus_error*) {
    // Two empty arrays: ids whose properties need refreshing and ids that had errors; the zeros
    // are their element counts.
    return sd_bus_reply_method_return(m, "aiai", 0, 0);
}

}  // namespace qn
