// The desktop's file dialogs: the portal on a bus of the test's own, zenity and kdialog as
// programs of the test's own on PATH, and a desktop with none of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "platform/desktop/file_chooser.h"
#include "support/private_bus.h"

namespace {

// org.freedesktop.portal.FileChooser: records what it was asked and answers with `code` and `uri`.
struct FakePortal {
    // Guards the recorded fields, which choose writes while answering on the bus; the test reads
    // them under the same lock.
    std::mutex mutex;
    std::string method, title, currentName, filterName, filterPattern;
    bool directory = false;
    uint32_t code = 0;
    std::string uri;

    // Serves both SaveFile and OpenFile, which member() tells apart. It reads the parent window
    // and the title, then walks the options dictionary and records the keys it knows. It answers
    // with a Request object path, then emits that path's Response signal. The reply comes first,
    // so the caller already holds the handle the signal is sent on.
    static int choose(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* portal = static_cast<FakePortal*>(data);
        std::lock_guard lock(portal->mutex);
        portal->method = sd_bus_message_get_member(m);
        const char* parent = nullptr;
        const char* title = nullptr;
        std::string token;
        sd_bus_message_read(m, "ss", &parent, &title);
        portal->title = title;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            const char* text = nullptr;
            int flag = 0;
            sd_bus_message_read(m, "s", &key);
            const std::string name = key;
            if (name == "handle_token" || name == "current_name") {
                sd_bus_message_read(m, "v", "s", &text);
                (name == "handle_token" ? token : portal->currentName) = text;
            } else if (name == "directory") {
                sd_bus_message_read(m, "v", "b", &flag);
                portal->directory = flag != 0;
            } else if (name == "filters") {
                const char* pattern = nullptr;
                uint32_t kind = 0;
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                sd_bus_message_enter_container(m, 'r', "sa(us)");
                sd_bus_message_read(m, "s", &text);
                // Only the first filter and its first (kind, pattern) pair are recorded; kind is
                // read but not kept.
                sd_bus_message_read(m, "a(us)", 1, &kind, &pattern);
                portal->filterName = text;
                portal->filterPattern = pattern;
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else {
                // Unknown options are skipped whole, so the loop stays aligned on the next
                // dictionary entry.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // A unique name such as ":1.42" becomes "1_42": the colon is dropped and dots become
        // underscores. This is the portal's scheme for request paths, so the client can predict
        // where the Response will arrive.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender) {
            if (c == '.') c = '_';
        }
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        sd_bus_reply_method_return(m, "o", handle.c_str());
        sd_bus* bus = sd_bus_message_get_bus(m);
        // The Response carries `code` and a "uris" option holding a one-element string array with
        // `uri`. The portal uses 0 for chosen and 1 for cancelled.
        return sd_bus_emit_signal(bus, handle.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}",
                                  portal->code, 1, "uris", "as", 1, portal->uri.c_str());
    }
};

// Both methods share one handler, which records which method was called.
const sd_bus_vtable kPortalVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", FakePortal::choose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", FakePortal::choose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// `kind` is left at its default, which the test expects to become a SaveFile call.
qn::FileDialogRequest pngRequest() {
    qn::FileDialogRequest request;
    request.title = "保存する場所を指定してください。";
    request.filterName = "PNG File(*.png)";
    request.filterPattern = "*.png";
    request.initialName = "shot.png";
    return request;
}

qn::FileDialogRequest folderRequest() {
    qn::FileDialogRequest request;
    request.kind = qn::FileDialogKind::Folder;
    request.title = "フォルダ";
    return request;
}

TEST(PortalFileChooserTest, AsksThePortalAndDecodesItsAnswer) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    FakePortal portal;
    BusService service("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                       "org.freedesktop.portal.FileChooser", kPortalVtable, &portal);
    ASSERT_TRUE(service.ready());

    // Percent escapes decode to UTF-8 bytes: %E4%BF%9D%E5%AD%98 becomes 保存 and %20 becomes a
    // space.
    portal.uri = "file:///tmp/%E4%BF%9D%E5%AD%98/shot%201.png";
    std::string path;
    EXPECT_EQ(qn::chooseWithPortal(pngRequest(), &path), qn::ChooserAnswer::Chosen);
    EXPECT_EQ(path, "/tmp/保存/shot 1.png");
    {
        std::lock_guard lock(portal.mutex);
        EXPECT_EQ(portal.method, "SaveFile");
        EXPECT_EQ(portal.title, "保存する場所を指定してください。");
        EXPECT_EQ(portal.currentName, "shot.png");
        EXPECT_EQ(portal.filterName, "PNG File(*.png)");
        EXPECT_EQ(portal.filterPattern, "*.png");
        EXPECT_FALSE(portal.directory);
    }

    portal.uri = "file:///home/player/games";
    EXPECT_EQ(qn::chooseWithPortal(folderRequest(), &path), qn::ChooserAnswer::Chosen);
    EXPECT_EQ(path, "/home/player/games");
    {
        std::lock_guard lock(portal.mutex);
        EXPECT_EQ(portal.method, "OpenFile");
        EXPECT_TRUE(portal.directory);
    }

    // Cancelled by the player; a place that is not a local file counts as cancelled too.
    portal.code = 1;
    EXPECT_EQ(qn::chooseWithPortal(pngRequest(), &path), qn::ChooserAnswer::Cancelled);
    portal.code = 0;
    portal.uri = "sftp://host/shot.png";
    EXPECT_EQ(qn::chooseWithPortal(pngRequest(), &path), qn::ChooserAnswer::Cancelled);
}

TEST(PortalFileChooserTest, NoPortalOnTheBusOrNoBusIsUnavailable) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    std::string path;
    // With the private bus up but no portal on it, and again with a bus address that cannot be
    // reached, the answer is Unavailable, never Cancelled.
    EXPECT_EQ(qn::chooseWithPortal(pngRequest(), &path), qn::ChooserAnswer::Unavailable);
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarne-bus");
    EXPECT_EQ(qn::chooseWithPortal(pngRequest(), &path), qn::ChooserAnswer::Unavailable);
}

TEST(FileUriTest, LocalFilesOnly) {
    struct Case {
        const char* uri;
        const char* path;
    };
    // Only an empty host or localhost is local. A '%' without two hex digits after it stays as it
    // is, and a bare "file:" gives an empty path.
    const Case cases[] = {
        {"file:///a/b%20c.bmp", "/a/b c.bmp"},
        {"file://localhost/x", "/x"},
        {"file:///100%", "/100%"},
        {"file://elsewhere/x", ""},
        {"http://host/x", ""},
        {"file:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qn::pathOfFileUri(c.uri), c.path) << c.uri;
}

// Without a portal, the first of zenity and kdialog on PATH shows the dialog.
class ProgramFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named with the pid keeps parallel runs of this test apart.
        folder = std::filesystem::path(testing::TempDir()) / ("quarne_chooser_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A program that writes its arguments, one a line, then prints `answer` and ends with `code`.
    void writeProgram(const std::string& name, const std::string& answer, int code) {
        // The script saves each argument it gets on its own line in `arguments`, prints the
        // answer, and exits with `code`. The chooser reads its choice from that output.
        const std::filesystem::path program = folder / name;
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "arguments").string()
                               << "'\necho '" << answer << "'\nexit " << code << "\n";
        chmod(program.c_str(), 0755);
    }
    std::vector<std::string> arguments() {
        std::ifstream file(folder / "arguments");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path folder;
    // Points the session bus at a socket that does not exist, so the portal is unavailable and the
    // chooser falls back to programs. As a member, it is set before SetUp and restored after
    // TearDown.
    ScopedVariable noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarne-bus"};
};

TEST_F(ProgramFileChooserTest, ZenityThenKdialogWithTheirArguments) {
    // PATH holds only the test's folder, so only the fake programs written there can be found.
    ScopedVariable path("PATH", folder.c_str());
    struct Case {
        const char* program;
        qn::FileDialogRequest request;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"zenity",
         pngRequest(),
         {"--file-selection", "--title=保存する場所を指定してください。", "--save", "--confirm-overwrite",
          "--filename=shot.png", "--file-filter=PNG File(*.png) | *.png"}},
        {"zenity", folderRequest(), {"--file-selection", "--title=フォルダ", "--directory"}},
        {"kdialog",
         pngRequest(),
         {"--title", "保存する場所を指定してください。", "--getsavefilename", "shot.png", "*.png|PNG File(*.png)"}},
        {"kdialog", folderRequest(), {"--title", "フォルダ", "--getexistingdirectory", "."}},
    };
    for (const Case& c : cases) {
        // Both programs are removed before each case. Zenity is preferred when both exist, so a
        // kdialog case needs zenity gone.
        std::filesystem::remove(folder / "zenity");
        std::filesystem::remove(folder / "kdialog");
        writeProgram(c.program, "/home/player/chosen", 0);
        std::string chosen;
        EXPECT_TRUE(qn::chooseOnDesktop(c.request, &chosen)) << c.program;
        EXPECT_EQ(chosen, "/home/player/chosen");
        EXPECT_EQ(arguments(), c.expected) << c.program;
    }
    // zenity and kdialog end with 1 when the player cancels.
    writeProgram("zenity", "", 1);
    std::string chosen = "old";
    EXPECT_FALSE(qn::chooseOnDesktop(pngRequest(), &chosen));
    EXPECT_EQ(chosen, "");
}

TEST_F(ProgramFileChooserTest, NothingToShowTheDialogSaysSoOnceAndCancels) {
    ScopedVariable path("PATH", folder.c_str());
    std::string chosen;
    // With neither program present, the notice is printed once over two calls, as the matching
    // find and rfind show.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qn::chooseOnDesktop(pngRequest(), &chosen));
    EXPECT_FALSE(qn::chooseOnDesktop(folderRequest(), &chosen));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no file chooser"), std::string::npos) << said;
    EXPECT_EQ(said.find("no file chooser"), said.rfind("no file chooser")) << said;
}

}  // namespace
