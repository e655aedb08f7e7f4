// The file-chooser portal: the call returns at once with a request object, and the player's
// answer arrives later as that request's Response signal.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/bus_handles.h"
#include "platform/desktop/file_chooser.h"
#include "platform/platform.h"

namespace qn {

namespace {

// The portal's service name and object path; request objects appear under that path, as
// requestPath builds them.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Response codes: 0 chosen, 1 cancelled by the player, 2 ended some other way.
struct PortalAnswer {
    // Set by either signal handler; chooseWithPortal keeps processing the bus until it is true.
    bool arrived = false;
    // Starts at 2, so an answer marked arrived without any Response, or a bus that fails, counts
    // as ended rather than chosen.
    uint32_t code = 2;
    std::string uri;
};

// The first entry of the results' "uris".
int readFirstUri(sd_bus_message* message, std::string* uri) {
    // Walks the results dictionary, reads only the "uris" key and skips every other value; the uri
    // stays empty if there is none.
    int r = sd_bus_message_enter_container(message, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(message, "s", &key)) < 0) return r;
        if (std::strcmp(key, "uris") == 0) {
            char** uris = nullptr;
            if ((r = sd_bus_message_enter_container(message, 'v', "as")) < 0) return r;
            if ((r = sd_bus_message_read_strv(message, &uris)) < 0) return r;
            // Only the first URI is kept; all strings from read_strv are freed here.
            if (uris && uris[0]) *uri = uris[0];
            for (char** each = uris; each && *each; ++each) free(*each);
            free(uris);
            if ((r = sd_bus_message_exit_container(message)) < 0) return r;
        } else if ((r = sd_bus_message_skip(message, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(message)) < 0) return r;
    }
    return r < 0 ? r : sd_bus_message_exit_container(message);
}

int onResponse(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* answer = static_cast<PortalAnswer*>(data);
    // Set before parsing, so even a malformed Response ends the wait, and it then counts as ended
    // through code 2.
    answer->arrived = true;
    if (sd_bus_message_read(message, "u", &answer->code) < 0 || readFirstUri(message, &answer->uri) < 0)
        answer->code = 2;
    return 0;
}

// A portal that goes away leaves the request unanswered: count it as ended.
int onOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    // An empty new owner means the portal released its name; changes to other names are ignored.
    if (std::strcmp(name, kPortalName) == 0 && !*newOwner) static_cast<PortalAnswer*>(data)->arrived = true;
    return 0;
}

// The request's path is known before the call (the sender's unique name without ':' and with
// '_' for '.', then the token), so the answer is listened for before it can come.
std::string requestPath(const char* uniqueName, const std::string& token) {
    // Example: unique name ":1.42" and token "quarne3" give
    // "/org/freedesktop/portal/desktop/request/1_42/quarne3".
    std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// `type` is both the variant signature and the append format, so the values must match it, such as
// "b" with an int.
int appendEntry(sd_bus_message* m, const char* key, const char* type, auto... values) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
    if (r >= 0) r = sd_bus_message_append(m, type, values...);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// The folder part of the proposed name, absolute; empty without one.
std::string proposedFolder(const std::string& name, std::string* leaf) {
    // Splits the proposed name at its last '/'. Examples: "saves/game.dat" with working folder
    // "/home/u" gives leaf "game.dat" and folder "/home/u/saves"; "/x" gives folder "/" and leaf
    // "x"; "game.dat" gives no folder. If isDirectory refuses the folder it is dropped, but the
    // leaf is kept.
    const size_t slash = name.rfind('/');
    *leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (slash == std::string::npos) return {};
    std::string folder = name.substr(0, slash == 0 ? 1 : slash);
    if (folder[0] != '/') {
        char here[4096];
        if (!getcwd(here, sizeof here)) return {};
        folder = std::string(here) + "/" + folder;
    }
    return isDirectory(folder) ? folder : std::string{};
}

int appendOptions(sd_bus_message* m, const FileDialogRequest& request, const std::string& token) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    // The token makes the portal create its request at the path requestPath predicted.
    if (r >= 0) r = appendEntry(m, "handle_token", "s", token.c_str());
    if (r >= 0) r = appendEntry(m, "modal", "b", 1);
    // A folder dialog sends only the directory flag; the proposed name and filter are not used.
    if (request.kind == FileDialogKind::Folder) {
        if (r >= 0) r = appendEntry(m, "directory", "b", 1);
        return r < 0 ? r : sd_bus_message_close_container(m);
    }
    std::string leaf;
    const std::string folder = proposedFolder(request.initialName, &leaf);
    if (r >= 0 && !leaf.empty()) r = appendEntry(m, "current_name", "s", leaf.c_str());
    if (r >= 0 && !folder.empty()) {
        // A byte string that ends in a zero.
        r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(m, "s", "current_folder");
        if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
        // The size includes the terminating zero.
        if (r >= 0) r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1);
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0 && !request.filterPattern.empty()) {
        const char* name = request.filterName.c_str();
        const char* pattern = request.filterPattern.c_str();
        // In this signature the first 1 is the count of filters and the second the count of
        // patterns in that filter, the 0u being the pattern's type.
        r = appendEntry(m, "filters", "a(sa(us))", 1, name, 1, 0u, pattern);
        if (r >= 0) r = appendEntry(m, "current_filter", "(sa(us))", name, 1, 0u, pattern);
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

// Every failure before the request is answered gives Unavailable, so the caller falls back to the
// programs. The private connection opened here is flushed and closed by BusHandle on every return.
ChooserAnswer chooseWithPortal(const FileDialogRequest& request, std::string* path) {
    sd_bus* opened = nullptr;
    if (sd_bus_open_user(&opened) < 0) return ChooserAnswer::Unavailable;
    BusHandle bus(opened);
    const char* uniqueName = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &uniqueName) < 0) return ChooserAnswer::Unavailable;

    static std::atomic<int> requests{0};
    // The counter gives each request in the process its own token: "quarne1", "quarne2" and so on.
    const std::string token = "quarne" + std::to_string(++requests);
    std::string handle = requestPath(uniqueName, token);
    PortalAnswer answer;
    sd_bus_slot* slot = nullptr;
    // The match is installed before the call so a Response sent right away cannot be missed.
    if (sd_bus_match_signal(bus.get(), &slot, nullptr, handle.c_str(), kRequestInterface, "Response", onResponse,
                            &answer) < 0)
        return ChooserAnswer::Unavailable;
    BusSlotHandle responseMatch(slot);
    // Watching the portal's name keeps the wait below from lasting forever if the portal exits
    // without answering.
    if (sd_bus_match_signal(bus.get(), &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", onOwnerChanged, &answer) < 0)
        return ChooserAnswer::Unavailable;
    BusSlotHandle ownerMatch(slot);

    sd_bus_message* built = nullptr;
    const bool saving = request.kind == FileDialogKind::SaveFile;
    if (sd_bus_message_new_method_call(bus.get(), &built, kPortalName, kPortalPath,
                                       "org.freedesktop.portal.FileChooser", saving ? "SaveFile" : "OpenFile") < 0)
        return ChooserAnswer::Unavailable;
    BusMessageHandle call(built);
    // The empty string is the parent-window identifier.
    if (sd_bus_message_append(call.get(), "ss", "", request.title.c_str()) < 0 ||
        appendOptions(call.get(), request, token) < 0)
        return ChooserAnswer::Unavailable;
    BusError error;
    sd_bus_message* received = nullptr;
    // A timeout of 0 means sd-bus's default; this call returns as soon as the request object
    // exists, before the player answers.
    if (sd_bus_call(bus.get(), call.get(), 0, &error.error, &received) < 0) return ChooserAnswer::Unavailable;
    BusMessageHandle reply(received);
    const char* returned = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &returned) < 0) return ChooserAnswer::Unavailable;
    // An older portal picks its own path: listen there instead.
    if (handle != returned) {
        // Resetting responseMatch with the new slot drops the match on the predicted path.
        handle = returned;
        if (sd_bus_match_signal(bus.get(), &slot, nullptr, handle.c_str(), kRequestInterface, "Response", onResponse,
                                &answer) < 0)
            return ChooserAnswer::Unavailable;
        responseMatch.reset(slot);
    }
    while (!answer.arrived) {
        // Handles one pending message at a time; when none is pending it waits without a time
        // limit.
        const int r = sd_bus_process(bus.get(), nullptr);
        if (r < 0) break;  // the bus went away
        if (r == 0) sd_bus_wait(bus.get(), UINT64_MAX);
    }
    // Codes 1 and 2, and a bus that went away, all count as cancelled.
    if (answer.code != 0) return ChooserAnswer::Cancelled;
    *path = pathOfFileUri(answer.uri);
    // A URI that is not a local file gives an empty path and so counts as cancelled.
    return path->empty() ? ChooserAnswer::Cancelled : ChooserAnswer::Chosen;
}

}  // namespace qn
