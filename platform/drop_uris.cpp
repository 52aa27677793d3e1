/*
 * Turns dropped text/uri-list data into local paths joined by newlines. The list is split at LF, a
 * trailing CR is trimmed, and empty lines and lines starting with '#' are skipped. For each file
 * URI, the scheme and host are stripped and the rest is percent-decoded byte by byte. Decoded
 * paths that are empty or contain a NUL are dropped.
 */
#include "platform/drop_uris.h"

namespace {

int hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

char asciiLower(char c)
{
    // Only ASCII letters change; bytes at or above 0x80 pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithFileScheme(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return false;
    for (size_t index = 0; index < scheme.size(); ++index)
        if (asciiLower(uri[index]) != scheme[index])
            return false;
    return true;
}

} // namespace

// Decoded here rather than by QUrl: Qt's decoding would replace bytes that are not UTF-8.
std::string localPathOfFileUri(std::string_view uri)
{
    if (!startsWithFileScheme(uri))
        return {};
    uri.remove_prefix(std::string_view("file://").size());
    const size_t pathStart = uri.find('/');
    if (pathStart == std::string_view::npos)
        return {};
    uri.remove_prefix(pathStart);
    std::string path;
    for (size_t index = 0; index < uri.size(); ++index) {
        // A '%' that is not followed by two hex digits, as in "%zz", is kept as it is. "%2F"
        // decodes to '/', and "%00" decodes to a NUL.
        if (uri[index] == '%' && index + 2 < uri.size() && hexDigitValue(uri[index + 1]) >= 0 &&
            hexDigitValue(uri[index + 2]) >= 0) {
            path.push_back(static_cast<char>(hexDigitValue(uri[index + 1]) * 16 + hexDigitValue(uri[index + 2])));
            index += 2;
        } else {
            path.push_back(uri[index]);
        }
    }
    return path;
}

void appendDroppedPath(std::string &joined, const std::string &path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return;
    if (!joined.empty())
        joined.push_back('\n');
    joined += path;
}

std::string localPathsOfUriList(std::string_view uriList)
{
    std::string joined;
    // The <= lets a last line with no newline still be read. A trailing newline leaves an empty
    // final line, which is then skipped.
    for (size_t lineStart = 0; lineStart <= uriList.size();) {
        size_t lineEnd = uriList.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = uriList.size();
        std::string_view uri = uriList.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!uri.empty() && uri.back() == '\r')
            uri.remove_suffix(1);
        if (uri.empty() || uri.front() == '#')
            continue;
        appendDroppedPath(joined, localPathOfFileUri(uri));
    }
    return joined;
}
