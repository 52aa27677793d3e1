// The drop parser on its own: URIs and uri-lists as file managers and browsers send them.
#include <gtest/gtest.h>

#include <string>

#include "platform/drop_uris.h"

namespace {

// Each case pairs one URI with the exact path bytes expected. An empty path means the URI must be
// refused.
struct UriCase {
    const char *what;
    std::string uri;
    std::string path;
};

// The host case shows that localPathOfFileUri drops whatever host it is given. Escapes decode to
// raw bytes, not to UTF-8 text, and malformed or cut-off escapes stay as written. A single slash
// after the scheme is refused here.
const UriCase kUriCases[] = {
    {"plain path", "file:///home/ann/song.wav", "/home/ann/song.wav"},
    {"scheme in capitals", "FILE:///music/a.mp3", "/music/a.mp3"},
    {"host name left out", "file://studio.example/music/a.wav", "/music/a.wav"},
    {"localhost left out", "file://localhost/tmp/a.mid", "/tmp/a.mid"},
    {"escaped space", "file:///tmp/two%20words.wav", "/tmp/two words.wav"},
    {"literal space", "file:///tmp/two words.wav", "/tmp/two words.wav"},
    {"UTF-8 escapes", "file:///tmp/caf%C3%A9.wav", "/tmp/caf\xC3\xA9.wav"},
    {"code page bytes kept", "file:///tmp/%E4%EE%EC.wav", "/tmp/\xE4\xEE\xEC.wav"},
    {"lower-case hex", "file:///tmp/%e9%2f", "/tmp/\xE9/"},
    {"escaped newline", "file:///tmp/a%0Ab", "/tmp/a\nb"},
    {"escape at the very end", "file:///tmp/%41", "/tmp/A"},
    {"cut-off escape kept", "file:///tmp/%4", "/tmp/%4"},
    {"escape of non-hex kept", "file:///tmp/%zz%g1", "/tmp/%zz%g1"},
    {"web address", "http://example.org/a.mp3", ""},
    {"other share", "smb://server/share/a.wav", ""},
    {"single slash", "file:/tmp/a.wav", ""},
    {"host and no path", "file://studio", ""},
    {"scheme only", "file://", ""},
    {"empty", "", ""},
};

// The case name and URI are streamed into the message so a failure says which case broke.
// EXPECT_EQ lets the remaining cases run after a failure.
TEST(DropUris, LocalPathOfFileUri)
{
    for (const UriCase &c : kUriCases)
        EXPECT_EQ(localPathOfFileUri(c.uri), c.path) << c.what << ": " << c.uri;
}

struct ListCase {
    const char *what;
    std::string list;
    std::string paths;
};

// The expected output joins the kept paths with '\n' and has no trailing newline. A bare '\r'
// inside a line is part of the path; only LF or CRLF ends a line.
const ListCase kListCases[] = {
    {"one line, no end of line", "file:///a.wav", "/a.wav"},
    {"LF lines", "file:///a.wav\nfile:///b.wav\n", "/a.wav\n/b.wav"},
    {"CRLF lines", "file:///a.wav\r\nfile:///b%20c.wav\r\n", "/a.wav\n/b c.wav"},
    {"comments left out", "# from a file manager\r\nfile:///a.wav\r\n#file:///b.wav\r\n", "/a.wav"},
    {"blank lines left out", "\n\r\nfile:///a.wav\n\n", "/a.wav"},
    {"other schemes left out", "http://example.org/x.mp3\nfile:///a.wav\nsmb://s/y.wav", "/a.wav"},
    {"escaped NUL left out", "file:///a%00b.wav\nfile:///c.wav", "/c.wav"},
    {"non-UTF-8 byte kept", "file:///%FF.wav\r\n", "/\xFF.wav"},
    {"carriage return inside a line kept", "file:///a\rb.wav\n", "/a\rb.wav"},
    {"nothing local", "http://a/b\n# c\n", ""},
    {"empty", "", ""},
};

TEST(DropUris, LocalPathsOfUriList)
{
    for (const ListCase &c : kListCases)
        EXPECT_EQ(localPathsOfUriList(c.list), c.paths) << c.what;
}

} // namespace
