// The settings file's byte format: lines into entries and back, the UTF-8 form of the
// program's 8-bit text, and the number value of a saved position.
#include "app/settings.h"

namespace {

// A file starting with these bytes is read in UTF-8 mode and they are stripped before lines are
// split; formatting writes them back on a line of their own.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Every written line ends in CR LF, while reading takes any run of CR and LF as one break, so
// empty lines are not kept.
constexpr std::string_view kLineEnd = "\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

std::string_view skipLeadingBlanks(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    return text.substr(start);
}

std::string_view dropTrailingBlanks(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// Expects a non-empty line with leading blanks already skipped. One space after ';' is dropped,
// matching the "; " that formatting writes; a group's name ends at the first ']' or the line end;
// a key without '=' gets an empty value. For "Path =  a b  " the name is "Path" and the value "a b
// ", trailing blanks kept.
SettingsEntry parseLine(std::string_view line)
{
    if (line.front() == ';') {
        std::string_view text = line.substr(1);
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        return {SettingsEntryKind::Comment, std::string(text), {}};
    }
    if (line.front() == '[') {
        std::string_view name = line.substr(1);
        name = name.substr(0, name.find(']'));
        return {SettingsEntryKind::Group, std::string(name), {}};
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {SettingsEntryKind::Key, std::string(dropTrailingBlanks(line)), {}};
    return {SettingsEntryKind::Key, std::string(dropTrailingBlanks(line.substr(0, equals))),
            std::string(skipLeadingBlanks(line.substr(equals + 1)))};
}

// Returns base for anything that is not a digit, so the caller's digit >= base test ends the
// number; letters count 10 to 15 in any base, so 'A' ends a decimal number.
unsigned digitValue(char c, unsigned base)
{
    unsigned digit = base;
    if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
    return digit;
}

bool isContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

} // namespace

ParsedSettings parseSettingsText(std::string_view fileBytes)
{
    ParsedSettings parsed;
    if (fileBytes.size() >= kUtf8Mark.size() && fileBytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        parsed.utf8Mode = true;
        fileBytes.remove_prefix(kUtf8Mark.size());
    }
    size_t position = 0;
    while (position < fileBytes.size()) {
        size_t lineEndAt = position;
        while (lineEndAt < fileBytes.size() && !isLineBreak(fileBytes[lineEndAt]))
            ++lineEndAt;
        // Leading blanks go here, so a line of blanks alone yields no entry.
        const std::string_view line = skipLeadingBlanks(fileBytes.substr(position, lineEndAt - position));
        if (!line.empty())
            parsed.entries.push_back(parseLine(line));
        position = lineEndAt;
        while (position < fileBytes.size() && isLineBreak(fileBytes[position]))
            ++position;
    }
    return parsed;
}

std::string formatSettingsText(const std::vector<SettingsEntry> &entries, bool utf8Mode)
{
    // Five covers the " = " and CR LF of a key line, the largest addition per entry; the extra
    // line end leaves room for the inserted empty first line.
    size_t size = utf8Mode ? kUtf8Mark.size() + kLineEnd.size() : 0;
    for (const SettingsEntry &entry : entries)
        size += entry.name.size() + entry.value.size() + 5;
    std::string text;
    text.reserve(size + kLineEnd.size());
    if (utf8Mode) {
        text += kUtf8Mark;
        text += kLineEnd;
    }
    for (const SettingsEntry &entry : entries) {
        switch (entry.kind) {
        case SettingsEntryKind::Comment:
            text += "; ";
            text += entry.name;
            break;
        case SettingsEntryKind::Group:
            text += '[';
            text += entry.name;
            text += ']';
            break;
        case SettingsEntryKind::Key:
            text += entry.name;
            text += " = ";
            text += entry.value;
            break;
        }
        text += kLineEnd;
    }
    // A plain file whose first line begins with the mark bytes would read back in UTF-8
    // mode with other keys; an empty line first keeps it plain and vanishes on reading.
    if (!utf8Mode && text.starts_with(kUtf8Mark))
        text.insert(0, kLineEnd);
    return text;
}

std::string programTextToUtf8(std::string_view programText)
{
    std::string fileText;
    fileText.reserve(programText.size() * 2);
    for (const char c : programText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            fileText += c;
        } else {
            // Byte 0xE9 becomes 0xC3 0xA9: the lead carries the top two bits, so it is always 0xC2
            // or 0xC3.
            fileText += static_cast<char>(0xC0 + (byte >> 6));
            fileText += static_cast<char>(0x80 + (byte & 0x3F));
        }
    }
    return fileText;
}

std::string utf8ToProgramText(std::string_view fileText)
{
    std::string programText;
    programText.reserve(fileText.size());
    const size_t size = fileText.size();
    size_t i = 0;
    while (i < size) {
        const auto byte = static_cast<unsigned char>(fileText[i]);
        size_t sequenceLength = 0;
        if (byte < 0x80) {
            programText += fileText[i];
            ++i;
            continue;
        }
        if (byte >= 0xC0 && byte <= 0xDF)
            sequenceLength = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            sequenceLength = 3;
        else if (byte >= 0xF0 && byte <= 0xF7)
            sequenceLength = 4;
        // Such a byte is dropped with no output.
        if (sequenceLength == 0 || i + sequenceLength > size) {
            ++i; // stray continuation, invalid lead, or a sequence cut off by the end
            continue;
        }
        if (sequenceLength == 2) {
            const auto next = static_cast<unsigned char>(fileText[i + 1]);
            // The following byte is not consumed, so it is read afresh on the next pass.
            if (!isContinuation(next)) {
                programText += '?';
                ++i;
                continue;
            }
            const unsigned codePoint = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
            // Leads from 0xC4 up give code points of 256 or more, which the 8-bit text cannot
            // hold.
            programText += codePoint < 256 ? static_cast<char>(codePoint) : '?';
            i += 2;
            continue;
        }
        // Three- and four-byte sequences always become one '?'; the lead and at most the needed
        // continuation bytes are skipped, and a non-continuation byte is left for the next pass.
        programText += '?';
        ++i;
        for (size_t taken = 1; taken < sequenceLength && i < size; ++taken) {
            if (!isContinuation(static_cast<unsigned char>(fileText[i])))
                break;
            ++i;
        }
    }
    return programText;
}

std::string_view cutAtLineBreak(std::string_view text)
{
    // With no line break find_first_of gives npos and the whole text is kept.
    return text.substr(0, text.find_first_of("\r\n"));
}

int32_t positionTextValue(std::string_view text)
{
    // Parsing stops at the first byte that is not a digit of the base, so "12abc" gives 12 and
    // text without digits gives 0.
    text = skipLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == '%') {
        base = 2;
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (const char c : text) {
        const unsigned digit = digitValue(c, base);
        if (digit >= base)
            break;
        // Wraps modulo 2^64 and only the low 32 bits survive, so "4294967296" gives 0.
        value = value * base + digit;
    }
    // For "-5", 5 negated in unsigned is 2^64 - 5, whose low 32 bits 0xFFFFFFFB read as -5.
    if (negative)
        value = 0 - value;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::string rowDecimalText(int32_t row)
{
    // Row -1, no selection, gives "-1", which positionTextValue reads back as -1.
    return std::to_string(row);
}
