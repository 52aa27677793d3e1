// What a drop of files hands the player: the local paths of a text/uri-list, kept
// as the bytes they were encoded from, since a file name need not be UTF-8.
#pragma once

#include <string>
#include <string_view>

// The path of a file:// URI with its percent-escapes decoded, whatever host it
// names; empty for any other scheme or a URI without a path.
std::string localPathOfFileUri(std::string_view uri);

// Adds `path` to `joined` ('\n' between paths), unless it is empty or holds a NUL
// byte, which no file name can.
void appendDroppedPath(std::string &joined, const std::string &path);

// The local paths of a text/uri-list (lines ending in LF or CRLF, '#' starting a
// comment), joined with '\n'. Lines that name no local file, or a path holding a
// NUL byte, are left out.
std::string localPathsOfUriList(std::string_view uriList);
