/*
 * Parses an INI file into Line records that keep each line's exact text and ending, so the
 * document can be changed line by line and written back with every untouched byte as it was.
 * Lookups walk the lines in order, matching section and key names without regard to ASCII case.
 * set, setAll and the remove methods edit that vector in place, and text() joins the lines back
 * together. snapshot hands out shared read-only documents cached per path string while the file's
 * identity is unchanged. update takes the folder lock, loads a fresh document, applies the change
 * and saves it, and save writes only when the joined text differs from the loaded bytes.
 */
#include "platform/stores/IniDocument.h"

#include "platform/system/FileIdentity.h"

#include "platform/stores/AtomicFile.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

// Only spaces and tabs count as blanks when names and values are trimmed; any other whitespace
// stays part of them.
constexpr std::string_view kBlanks = " \t";
// Recognised only at the start of the first line: parseLine skips it there, and insertLine keeps
// it at the front of the file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line whose first non-blank character is ';' or '#' is a comment; requireStorable refuses keys
// that start with one, so a stored key never reads back as a comment.
bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

// One line of the file: its text without the line ending, the ending itself ("\n", "\r\n"; on the last
// line also nothing; "\r" alone in a file of CR line ends) and what the text means.
struct Line {
    // Other covers blank lines, comments, headers without ']' and lines without a usable '='; such
    // lines are kept verbatim and never match a lookup.
    enum class Kind { Other, Section, Key };
    std::string text;
    std::string ending;
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed, as written
};

// The byte order mark is skipped only when first is true, then blanks are trimmed. A header's name
// is what lies between '[' and the first ']', so "[ a ] x" names section "a" and ignores the rest.
// For a key the name is everything before the first '=', so "a=b=c" is key "a" with value "b=c".
Line parseLine(std::string text, std::string ending, bool first) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    std::string_view content = line.text;
    if (first && content.starts_with(kByteOrderMark))
        content.remove_prefix(kByteOrderMark.size());
    content = trimmedView(content, kBlanks);
    // Blank lines and comments stay Kind::Other with no name.
    if (content.empty() || isCommentStart(content.front()))
        return line;
    if (content.front() == '[') {
        // A header without its "]" is no header: keys are never filed under a half-written name.
        if (const auto close = content.find(']'); close != std::string_view::npos) {
            line.kind = Line::Kind::Section;
            line.name = trimBlanks(content.substr(1, close - 1), kBlanks);
        }
        return line;
    }
    // equals > 0 turns down a line such as "=x", which has no key name; after trimming, the first
    // character is never a blank.
    if (const auto equals = content.find('='); equals != std::string_view::npos && equals > 0) {
        line.kind = Line::Kind::Key;
        line.name = trimBlanks(content.substr(0, equals), kBlanks);
        line.value = trimBlanks(content.substr(equals + 1), kBlanks);
    }
    return line;
}

// Keeps each ending exactly so text() can rebuild the input byte for byte. An empty text gives no
// lines, and "a\n" gives one line "a" with ending "\n", not a trailing empty line.
std::vector<Line> parseText(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        // A line ends at CR LF, LF or a CR alone (files written with CR line ends, as Windows reads them).
        const auto end = text.find_first_of("\r\n");
        const std::string_view body = text.substr(0, end);
        // next skips a one-character ending; a CR LF pair below moves it one further.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string ending;
        if (end != std::string_view::npos) {
            ending = text.substr(end, 1);
            // Example: "a\r\nb" gives line "a" with ending "\r\n" and line "b" with no ending,
            // while "a\rb" gives line "a" with ending "\r".
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
                ending = "\r\n";
                ++next;
            }
        }
        // lines.empty() marks the first line, the only one whose byte order mark parseLine skips.
        lines.push_back(parseLine(std::string(body), std::move(ending), lines.empty()));
        text.remove_prefix(next);
    }
    return lines;
}

// Drops one pair of matching quotes: "\"x\"" and "'x'" become x, while "\"x'" and a lone "\"" stay
// as they are.
std::string withoutSurroundingQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Refuses names and values that would not read back as the same line. CR, LF or NUL would split
// the line, and ']' would end the header early. '=' in a key would move the split, and a key
// starting with a comment sign, '[' or the mark would parse as something else. An empty section
// name passes and means the keys before the first header.
void requireStorable(const std::string& section, const std::string& key, const std::string& value) {
    const auto breaksLines = [](const std::string& s) {
        // The explicit length 3 keeps the NUL in the set; a plain literal would end the set at it.
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    };
    std::string problem;
    if (breaksLines(section) || section.find(']') != std::string::npos)
        problem = "section name";
    else if (key.empty() || breaksLines(key) || key.find('=') != std::string::npos ||
             isCommentStart(key.front()) || key.front() == '[' || key.starts_with(kByteOrderMark))
        problem = "key name";
    else if (breaksLines(value))
        problem = "value";
    if (!problem.empty())
        throw Error(errnum::InvalidProcedureCall,
                    "The " + problem + " cannot be stored in an INI file: [" + section + "] " + key);
}

} // namespace

// lines is the whole document in file order; loaded lets save() skip writing when nothing changed.
struct IniDocument::Impl {
    std::vector<Line> lines;
    std::optional<std::string> loaded; // the file's bytes as loaded; nullopt for a missing file

    // The ending new lines get: the file's own (the first line's), else "\n".
    std::string newLineEnding() const {
        // The first line that has an ending decides, so a one-line file without an ending gives
        // new lines "\n".
        for (const Line& line : lines) {
            if (!line.ending.empty())
                return line.ending;
        }
        return "\n";
    }

    // Calls visit(index) for each line of the sections named section (keys before the first section
    // belong to the unnamed one), headers excluded.
    template <typename Visit> void forEachLineIn(std::string_view section, Visit visit) const {
        // An empty name starts inside, covering the lines before the first header, and any header
        // ends it. A later header of a matching name opens the section again, so repeated sections
        // are visited as one.
        bool inside = section.empty();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Kind::Section) {
                inside = !section.empty() && asciiEqualsIgnoringCase(lines[i].name, section);
                continue;
            }
            // visit returns false to stop the walk early.
            if (inside && !visit(i))
                return;
        }
    }

    // Stops at the first match, so of equal keys the earliest in the file wins, also across
    // repeated headers of the section.
    std::optional<std::size_t> findKey(std::string_view section, std::string_view key) const {
        std::optional<std::size_t> found;
        forEachLineIn(section, [&](std::size_t i) {
            if (lines[i].kind == Line::Kind::Key && asciiEqualsIgnoringCase(lines[i].name, key))
                found = i;
            return !found;
        });
        return found;
    }

    // Index of the first header with the name; an empty name matches only a header written as
    // "[]".
    std::optional<std::size_t> findSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Kind::Section && asciiEqualsIgnoringCase(lines[i].name, section))
                return i;
        }
        return std::nullopt;
    }

    // Inserts a line at position, giving the line before it an ending if it had none (last line). A byte
    // order mark stays at the start of the file.
    void insertLine(std::size_t position, std::string text) {
        // The ending is taken before the previous line is patched, so the new line follows the
        // file's own style.
        const std::string ending = newLineEnding();
        // A last line cut after its CR in a file of CR LF ends gets the file's ending.
        if (position > 0 &&
            (lines[position - 1].ending.empty() || (lines[position - 1].ending == "\r" && ending != "\r")))
            lines[position - 1].ending = ending;
        // At position 0 the mark moves from the old first line to the new one, so the file still
        // begins with it and it does not end up in the middle of the file.
        if (position == 0 && !lines.empty() && lines.front().text.starts_with(kByteOrderMark)) {
            lines.front().text.erase(0, kByteOrderMark.size());
            text.insert(0, kByteOrderMark);
        }
        // position == 0 lets parseLine skip the mark just moved in front of the text.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position),
                     parseLine(std::move(text), ending, position == 0));
    }
};

// An empty document with no path, used only by fromText.
IniDocument::IniDocument() : impl_(std::make_unique<Impl>()) {}

// A missing file leaves loaded empty and no lines; read errors from readFileBytes propagate out of
// the constructor.
IniDocument::IniDocument(fs::path path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    impl_->loaded = readFileBytes(path_);
    if (impl_->loaded)
        impl_->lines = parseText(*impl_->loaded);
}

IniDocument IniDocument::fromText(std::string text) {
    IniDocument document;
    // Parsed before the move below, while text still holds the bytes; path_ stays empty.
    document.impl_->lines = parseText(text);
    document.impl_->loaded = std::move(text);
    return document;
}

// Keeps one parsed document per path string and hands the same one out again while
// FileIdentity::of reports an equal identity; otherwise it loads the file and replaces the entry.
std::shared_ptr<const IniDocument> IniDocument::snapshot(const fs::path& path) {
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const IniDocument> document;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> cache;

    const FileIdentity identity = FileIdentity::of(path);
    {
        // The mutex guards only the cache; the file is loaded outside it, so two callers that miss
        // at once may both load, and the later store stays.
        std::lock_guard lock(mutex);
        if (const auto it = cache.find(path.string()); it != cache.end() && it->second.identity == identity)
            return it->second.document;
    }
    // Loading throws for an unreadable file before anything is cached.
    auto document = std::make_shared<const IniDocument>(path);
    std::lock_guard lock(mutex);
    // The identity was taken before loading, so a change during the load leaves an older identity
    // here and the next call loads again.
    cache[path.string()] = Entry{identity, document};
    return document;
}

void IniDocument::update(const fs::path& path, mode_t newFileMode,
                         const std::function<void(IniDocument&)>& change) {
    // The folder lock ('.' for a bare name) is held across load, change and save, so no other
    // updater can load between this one's load and its rename.
    const FolderLock lock(path.has_parent_path() ? path.parent_path() : fs::path("."));
    // Loaded only after the lock is held, so the change sees the latest saved file.
    IniDocument document(path);
    change(document);
    document.save(newFileMode);
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

// Names are trimmed of blanks before the lookup, as set() trims them before storing.
std::optional<std::string> IniDocument::getRaw(const std::string& section, const std::string& key) const {
    const auto found = impl_->findKey(trimmedView(section, kBlanks), trimmedView(key, kBlanks));
    if (!found)
        return std::nullopt;
    return impl_->lines[*found].value;
}

std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    auto value = getRaw(section, key);
    if (value)
        value = withoutSurroundingQuotes(*value);
    return value;
}

// Names and value are trimmed first, so "  a " and "a" address the same key.
void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sectionName = trimBlanks(section, kBlanks);
    const std::string keyName = trimBlanks(key, kBlanks);
    const std::string text = trimBlanks(value, kBlanks);
    // Checked before any change, so a refused call leaves the document as it was.
    requireStorable(sectionName, keyName, text);

    if (const auto found = impl_->findKey(sectionName, keyName)) {
        Line& line = impl_->lines[*found];
        // An unchanged value leaves the line, and its spacing around '=', untouched.
        if (line.value == text)
            return;
        // The key keeps the spelling and indentation it has in the file, as on Windows.
        std::size_t start = *found == 0 && line.text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        // Example: "  Key = 1" set to 2 keeps the two leading blanks and the spelling "Key" and
        // becomes "  Key=2". On the first line the search starts past the mark, so the mark stays
        // in the kept prefix.
        start = line.text.find_first_not_of(kBlanks, start);
        line = parseLine(line.text.substr(0, start) + line.name + "=" + text, line.ending, *found == 0);
        return;
    }
    // A new key goes into the unnamed section or an existing one; if the named section has no
    // header, a new section is appended at the end.
    const std::string entry = keyName + "=" + text;
    const std::optional<std::size_t> header =
        sectionName.empty() ? std::nullopt : impl_->findSection(sectionName);
    if (sectionName.empty() || header) {
        // After the last key of the section (or its header), before the blank lines and comments that
        // lead to the next one.
        std::optional<std::size_t> after = header;
        // after ends at the last key under any header of that name, or at the first header when
        // none has keys. For an unnamed section with no keys it stays empty and the entry goes to
        // the top of the file.
        impl_->forEachLineIn(sectionName, [&](std::size_t i) {
            if (impl_->lines[i].kind == Line::Kind::Key)
                after = i;
            return true;
        });
        impl_->insertLine(after ? *after + 1 : 0, entry);
        return;
    }
    std::vector<Line>& lines = impl_->lines;
    // A blank line separates the new section from a last line that has text; an empty document
    // gets none.
    if (!lines.empty() && !trimmedView(lines.back().text, kBlanks).empty())
        impl_->insertLine(lines.size(), "");
    // insertLine gives the old last line an ending if it had none, so the header starts on a line
    // of its own.
    impl_->insertLine(lines.size(), "[" + sectionName + "]");
    impl_->insertLine(lines.size(), entry);
}

// Removes every line of the key in the section, later duplicates and those under repeated headers
// included. Indexes are collected first and erased from the back, so the ones still to erase stay
// valid.
void IniDocument::removeKey(const std::string& section, const std::string& key) {
    const std::string keyName = trimBlanks(key, kBlanks);
    std::vector<std::size_t> doomed;
    impl_->forEachLineIn(trimmedView(section, kBlanks), [&](std::size_t i) {
        if (impl_->lines[i].kind == Line::Kind::Key && asciiEqualsIgnoringCase(impl_->lines[i].name, keyName))
            doomed.push_back(i);
        return true;
    });
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        impl_->lines.erase(impl_->lines.begin() + static_cast<std::ptrdiff_t>(*it));
}

// Drops every header of the name with its lines up to the next other header, plus the blank lines
// just before each dropped header; comments before it stay. An empty name does nothing, so the
// keys before the first header cannot be removed here.
void IniDocument::removeSection(const std::string& section) {
    const std::string name = trimBlanks(section, kBlanks);
    if (name.empty())
        return;
    std::vector<Line>& lines = impl_->lines;
    std::vector<Line> kept;
    bool inside = false;
    for (Line& line : lines) {
        if (line.kind == Line::Kind::Section) {
            inside = asciiEqualsIgnoringCase(line.name, name);
            if (inside) {
                // The blank lines that led to the header go with it.
                while (!kept.empty() && kept.back().kind == Line::Kind::Other &&
                       trimmedView(kept.back().text, kBlanks).empty())
                    kept.pop_back();
            }
        }
        if (!inside)
            kept.push_back(std::move(line));
    }
    lines = std::move(kept);
}

bool IniDocument::hasSection(const std::string& section) const {
    return impl_->findSection(trimmedView(section, kBlanks)).has_value();
}

// Each name once, in its first spelling and in file order; headers written as "[]" are left out.
std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const Line& line : impl_->lines) {
        if (line.kind == Line::Kind::Section && !line.name.empty() &&
            seen.insert(asciiLower(line.name)).second)
            result.push_back(line.name);
    }
    return result;
}

// Each key once, in its first spelling, gathered across all headers of the section.
std::vector<std::string> IniDocument::keys(const std::string& section) const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    impl_->forEachLineIn(trimmedView(section, kBlanks), [&](std::size_t i) {
        const Line& line = impl_->lines[i];
        if (line.kind == Line::Kind::Key && seen.insert(asciiLower(line.name)).second)
            result.push_back(line.name);
        return true;
    });
    return result;
}

// Pairs are lowered and joined with a line feed, which no parsed name contains, so one hash lookup
// per line decides.
void IniDocument::removeKeys(const std::vector<Entry>& entries) {
    std::unordered_set<std::string> doomed;
    for (const Entry& entry : entries)
        doomed.insert(asciiLower(trimBlanks(entry.section, kBlanks)) + '\n' +
                      asciiLower(trimBlanks(entry.key, kBlanks)));
    if (doomed.empty())
        return;
    std::vector<Line> kept;
    kept.reserve(impl_->lines.size());
    // current starts empty, so keys before the first header match entries whose section is empty.
    std::string current;
    for (Line& line : impl_->lines) {
        if (line.kind == Line::Kind::Section)
            current = asciiLower(line.name);
        if (line.kind == Line::Kind::Key && doomed.count(current + '\n' + asciiLower(line.name)))
            continue;
        kept.push_back(std::move(line));
    }
    impl_->lines = std::move(kept);
}

// Works in three steps. One pass records each section's insert point and the first line of each
// existing key. The entries then rewrite existing key lines in place or queue new keys per
// section. A last pass copies the lines, emitting queued keys after each insert point and new
// sections at the end.
void IniDocument::setAll(const std::vector<Entry>& entries) {
    std::vector<Line>& lines = impl_->lines;
    // Per section (lower case): the line its new keys go after (its last key, else its first header)
    // and those keys in order; where each key is, the first of equal keys winning.
    struct Place {
        std::optional<std::size_t> after;
        // The section name as first given in the entries, used only for a header that setAll
        // writes.
        std::string spelling;
        std::vector<std::pair<std::string, std::string>> added; // key, value
        // Index into added per lowered key, so a key given twice is written once, with its last
        // value.
        std::unordered_map<std::string, std::size_t> addedAt;
    };
    std::unordered_map<std::string, Place> places;
    std::vector<std::string> newSections; // in first-seen order
    // try_emplace keeps the first line of each section and key pair, the same line findKey would
    // pick.
    std::unordered_map<std::string, std::size_t> keyLines;
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::Section) {
            current = asciiLower(lines[i].name);
            Place& place = places[current];
            if (!place.after)
                place.after = i;
        } else if (lines[i].kind == Line::Kind::Key && !current.empty()) {
            // Keys before the first header are left out of places and keyLines; entries for them
            // go through set().
            places[current].after = i;
            keyLines.try_emplace(current + '\n' + asciiLower(lines[i].name), i);
        }
    }
    for (const Entry& entry : entries) {
        const std::string sectionName = trimBlanks(entry.section, kBlanks);
        const std::string keyName = trimBlanks(entry.key, kBlanks);
        // Keys before the first header are rare and placed as set() places them.
        if (sectionName.empty()) {
            set(entry.section, entry.key, entry.value);
            continue;
        }
        const std::string text = trimBlanks(entry.value, kBlanks);
        // An empty key is checked as "-", so for such an entry only the section name is tested.
        requireStorable(sectionName, keyName.empty() ? "-" : keyName, text);
        const std::string section = asciiLower(sectionName);
        // A section found neither in the file nor in an earlier entry is new: it is written at the
        // end, headed with this spelling.
        auto [it, isNew] = places.try_emplace(section);
        Place& place = it->second;
        if (isNew) {
            place.spelling = sectionName;
            newSections.push_back(section);
        }
        if (keyName.empty())
            continue;
        const std::string key = asciiLower(keyName);
        if (const auto found = keyLines.find(section + '\n' + key); found != keyLines.end()) {
            Line& line = lines[found->second];
            // These lines all follow a header, so none is the first line and no byte order mark
            // has to be kept.
            if (line.value != text) {
                const std::size_t start = line.text.find_first_not_of(kBlanks);
                line = parseLine(line.text.substr(0, start) + line.name + "=" + text, line.ending, false);
            }
            continue;
        }
        // A key already queued in this call only gets its value replaced and keeps its place in
        // the order.
        if (const auto pending = place.addedAt.find(key); pending != place.addedAt.end()) {
            place.added[pending->second].second = text;
            continue;
        }
        place.addedAt.emplace(key, place.added.size());
        place.added.emplace_back(keyName, text);
    }

    // One pass: every line kept, each existing section's new keys after its place, new sections last.
    std::unordered_map<std::size_t, const Place*> byLine;
    // Only sections with an insert point in the file get an entry here; new sections are written
    // after the copy.
    for (const auto& entry : places) {
        if (!entry.second.added.empty() && entry.second.after)
            byLine[*entry.second.after] = &entry.second;
    }
    // Nothing left to insert: rewrites of existing lines are already done in place, so the copy is
    // skipped.
    if (byLine.empty() && newSections.empty())
        return;
    const std::string ending = impl_->newLineEnding();
    std::vector<Line> result;
    result.reserve(lines.size() + entries.size() + 2 * newSections.size());
    // As in insertLine, the previous line gets the file's ending if it has none, or if it ends in
    // a lone CR while the file uses another ending.
    const auto emit = [&](std::string text) {
        if (!result.empty() &&
            (result.back().ending.empty() || (result.back().ending == "\r" && ending != "\r")))
            result.back().ending = ending;
        result.push_back(parseLine(std::move(text), ending, result.empty()));
    };
    // Lines are moved out, so lines holds only moved-from entries until the assignment at the end.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result.push_back(std::move(lines[i]));
        if (const auto found = byLine.find(i); found != byLine.end()) {
            for (const auto& [key, value] : found->second->added)
                emit(key + "=" + value);
        }
    }
    for (const std::string& section : newSections) {
        const Place& place = places[section];
        if (!result.empty() && !trimmedView(result.back().text, kBlanks).empty())
            emit("");
        emit("[" + place.spelling + "]");
        for (const auto& [key, value] : place.added)
            emit(key + "=" + value);
    }
    lines = std::move(result);
}

// For an unchanged document this returns the loaded bytes exactly, mark and endings included.
std::string IniDocument::text() const {
    std::string result;
    for (const Line& line : impl_->lines) {
        result += line.text;
        result += line.ending;
    }
    return result;
}

// A document from a missing file always writes, even when empty. existingModeOr keeps the current
// file's permission bits and uses newFileMode only for a new file.
void IniDocument::save(mode_t newFileMode) const {
    const std::string bytes = text();
    if (impl_->loaded && *impl_->loaded == bytes)
        return;
    writeFileAtomically(path_, bytes, existingModeOr(path_, newFileMode));
}

} // namespace varnel::platform
