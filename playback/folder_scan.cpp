// The playlist is the playable entries of one folder, in the order the
// directory gives them; names stay the bytes the file system returned.
#include <dirent.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/player_state.h"
#include "platform/toolkit.h"
#include "playback/playback.h"

namespace {

// Both slash and backslash end a folder name.
constexpr std::string_view kPathSeparators = "/\\";
// Each extension is a dot plus three letters, so only the last four bytes are compared.
constexpr size_t kExtensionBytes = 4;
constexpr std::string_view kPlayableExtensions[] = {".wav", ".mp3", ".mid"};
static_assert(std::size(kPlayableExtensions) == 3);

struct DirectoryCloser {
    void operator()(DIR *directory) const { closedir(directory); }
};

// Changes only A to Z. Bytes of multibyte names pass unchanged, whatever the locale.
char asciiLower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

} // namespace

// Keeps the trailing separator ("music/a.mp3" gives "music/"). A bare name gives empty, which
// listPlayableNames opens as ".".
std::string_view folderPartOf(std::string_view path)
{
    const size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

std::string_view filePartOf(std::string_view path)
{
    const size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool isPlayableName(std::string_view name)
{
    // min keeps substr in range for names shorter than four bytes. "SONG.Mp3" becomes ".mp3" and
    // matches.
    const std::string_view tail = name.substr(name.size() - std::min(name.size(), kExtensionBytes));
    std::string lowered(tail);
    for (char &byte : lowered)
        byte = asciiLower(byte);
    for (std::string_view extension : kPlayableExtensions)
        if (lowered == extension)
            return true;
    return false;
}

std::vector<std::string> listPlayableNames(const std::string &folder)
{
    std::vector<std::string> names;
    // A NUL inside the text would open some other, shorter path.
    if (folder.find('\0') != std::string::npos)
        return names;
    // The unique_ptr closes the directory on every return. A folder that cannot be opened yields
    // an empty list.
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.empty() ? "." : folder.c_str()));
    if (!directory)
        return names;
    // Rows follow readdir's order, with no sorting.
    while (const dirent *entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (isPlayableName(name))
            names.emplace_back(name);
    }
    return names;
}

void scanPlaylistFolder()
{
    player.trackCount = 0;
    player.currentFolder = std::string(folderPartOf(player.currentPath));
    playlistBoxClear();
    for (const std::string &name : listPlayableNames(player.currentFolder)) {
        playlistBoxAppend(name);
        ++player.trackCount;
    }
    // An index at or past the row count selects -1, meaning no row; currentIndex itself is left
    // unchanged.
    playlistBoxSelect(player.currentIndex < player.trackCount ? player.currentIndex : -1);
}
