#include "records/record_file.hpp"

#include "store/pair_replace.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace quorvel::records {

namespace {

namespace fs = std::filesystem;

constexpr size_t kLinesPerEntry = 7;
constexpr size_t kLabelsPerEntry = 4;
// Line j of an entry: 0 owner, 1 category, 2..4 values 1..3, 5 title, 6 value 4.
constexpr size_t kCategoryLine = 1;
constexpr size_t kTitleLine = 5;
constexpr size_t kValueLines[4] = {2, 3, 4, 6};

// The whole lines of a file. A last line without its line end is what a write cut short
// leaves; it is not part of the file's content unless asked for.
struct LineFile {
    bool existed = false;
    bool readError = false; // the file is there but could not be read
    bool torn = false;      // it ends in a line without its line end
    std::string content;
    std::vector<std::pair<size_t, size_t>> spans; // offset and length of each line

    size_t size() const { return spans.size(); }
    std::string_view line(size_t i) const {
        return std::string_view(content).substr(spans[i].first, spans[i].second);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        out.reserve(spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            out.emplace_back(line(i));
        }
        return out;
    }
};

LineFile readWholeLines(const fs::path& path, bool keepUnterminated = false) {
    LineFile f;
    std::error_code ec;
    auto content = store::readFile(path, ec);
    if (!content) {
        f.readError = ec.value() != ENOENT;
        return f;
    }
    f.existed = true;
    f.content = std::move(*content);
    const std::string_view s = f.content;
    // Lines end in "\n", "\r\n" or "\r"; files written here use "\n" only.
    const bool anyCr = s.find('\r') != std::string_view::npos;
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = anyCr ? s.find_first_of("\r\n", start) : s.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        f.spans.emplace_back(start, end - start);
        start = end + ((s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ? 2 : 1);
    }
    f.torn = start < s.size();
    if (keepUnterminated && f.torn) {
        f.spans.emplace_back(start, s.size() - start);
    }
    return f;
}

// Deciphers every line. Deciphering dominates loading, so large files are split over two
// threads; the result is the same as one pass in order.
std::vector<std::string> decryptAll(const users::User& user, const LineFile& file,
                                    std::vector<char>* ok = nullptr) {
    std::vector<std::string> out(file.size());
    if (ok != nullptr) {
        ok->assign(file.size(), 0);
    }
    auto work = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            bool good = false;
            out[i] = user.decrypt(file.line(i), &good);
            if (ok != nullptr) {
                (*ok)[i] = good;
            }
        }
    };
    constexpr size_t kParallelFrom = 2048;
    if (file.size() < kParallelFrom || std::thread::hardware_concurrency() < 2) {
        work(0, file.size());
        return out;
    }
    const size_t half = file.size() / 2;
    try {
        std::thread helper(work, half, file.size());
        work(0, half);
        helper.join();
    } catch (const std::system_error&) { // no thread to be had: do the rest here
        work(half, file.size());
    }
    return out;
}

void wipeAll(std::vector<std::string>& v) {
    for (auto& s : v) {
        store::wipe(s);
    }
    v.clear();
}

// Where an entry stands among the lines: its first line and the lines present (at most seven).
struct EntryLines {
    size_t first = 0;
    size_t present = 0;
};

struct Parsed {
    std::vector<EntryLines> entries;
    size_t padLines = 0; // lines missing from a last entry cut short
};

// Where the entries of a user stand among the deciphered lines: a line equal to the owner's
// name starts an entry and takes the six lines after it; a last entry cut short by the end of
// the file has fewer (its missing values read as empty).
Parsed parseEntries(const std::vector<std::string>& plain, std::string_view user) {
    Parsed p;
    const std::string owner = text::foldCase(user);
    // Folding keeps the length of an ASCII text, so an ASCII line of another length cannot
    // fold to the owner's name; that spares folding nearly every value.
    const auto isAscii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return (c & 0x80) == 0; });
    };
    const auto isOwner = [&](const std::string& line) {
        if (line.size() != owner.size() && isAscii(line)) {
            return false;
        }
        return text::foldCase(line) == owner;
    };
    size_t i = 0;
    while (i < plain.size()) {
        if (!isOwner(plain[i])) {
            ++i;
            continue;
        }
        const size_t present = std::min(kLinesPerEntry, plain.size() - i);
        p.entries.push_back({i, present});
        p.padLines = kLinesPerEntry - present;
        i += present;
    }
    return p;
}

// Line j of an entry, moved out of the deciphered lines ("" when the entry is cut short).
std::string take(std::vector<std::string>& plain, const EntryLines& s, size_t j) {
    return j < s.present ? std::move(plain[s.first + j]) : std::string();
}

Entry entryFrom(std::vector<std::string>& plain, const EntryLines& s) {
    Entry e;
    e.category = take(plain, s, kCategoryLine);
    e.title = take(plain, s, kTitleLine);
    for (size_t n = 0; n < 4; ++n) {
        e.values[n] = take(plain, s, kValueLines[n]);
    }
    return e;
}

// The seven plain lines of an entry, in file order.
std::array<std::string_view, kLinesPerEntry> linesOf(std::string_view owner, const Entry& e) {
    return {owner,       e.category,  e.values[0], e.values[1],
            e.values[2], e.title,     e.values[3]};
}

// Gives every entry its labels: the index rows where there are four for it, else the rule.
void assignLabels(std::vector<Entry>& entries, const std::vector<std::string>& rows,
                  const Categories& categories) {
    for (size_t k = 0; k < entries.size(); ++k) {
        const Labels rule = categories.labelsFor(entries[k].category);
        for (size_t n = 0; n < kLabelsPerEntry; ++n) {
            const size_t row = kLabelsPerEntry * k + n;
            entries[k].labels[n] = row < rows.size() ? rows[row] : rule[n];
        }
    }
}

void appendLine(std::string& content, std::string_view line) {
    content.append(line);
    content.push_back('\n');
}

std::string indexContent(const std::vector<Entry>& entries, size_t fromEntry = 0) {
    std::string out;
    for (size_t k = fromEntry; k < entries.size(); ++k) {
        for (const auto& label : entries[k].labels) {
            appendLine(out, label);
        }
    }
    return out;
}

struct Paths {
    fs::path record;
    fs::path index;
};

std::optional<Paths> pathsOf(const users::User& user) {
    if (user.name().empty()) {
        return std::nullopt; // would address the shared file of earlier releases
    }
    auto record = user.folder().fileByName(recordFileName(user.name()));
    auto index = user.folder().fileByName(indexFileName(user.name()));
    if (!record || !index || !user.folder().fileByName(savingMarkerName(user.name()))) {
        return std::nullopt;
    }
    return Paths{std::move(*record), std::move(*index)};
}

} // namespace

std::string recordFileName(std::string_view user) {
    return std::string(kRecordFilePrefix) + std::string(user);
}

std::string indexFileName(std::string_view user) {
    return std::string(kIndexFilePrefix) + std::string(user);
}

std::string savingMarkerName(std::string_view user) {
    return std::string(kSavingMarkerPrefix) + std::string(user);
}

std::error_code finishInterruptedSave(const store::Folder& folder, std::string_view user) {
    return store::finishPair(folder, savingMarkerName(user), recordFileName(user),
                             indexFileName(user));
}

FileStamp stampOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uintmax_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void wipe(Entry& entry) {
    for (std::string* s : {&entry.title, &entry.category, &entry.values[0], &entry.values[1],
                           &entry.values[2], &entry.values[3]}) {
        store::wipe(*s);
    }
}

void RecordFile::clear() {
    store::wipe(stored_);
    *this = RecordFile();
}

void RecordFile::remember(const users::User& user) {
    const auto paths = pathsOf(user);
    valid_ = paths.has_value();
    owner_ = user.name();
    root_ = user.folder().root().string();
    if (paths) {
        recordStamp_ = stampOf(paths->record);
        indexStamp_ = stampOf(paths->index);
    }
}

bool RecordFile::current(const users::User& user) const {
    if (!valid_ || torn_ || owner_ != user.name() || root_ != user.folder().root().string()) {
        return false;
    }
    const auto paths = pathsOf(user);
    const auto marker = user.folder().fileByName(savingMarkerName(user.name()));
    return paths && !store::exists(*marker) && stampOf(paths->record) == recordStamp_ &&
           stampOf(paths->index) == indexStamp_;
}

FileFault RecordFile::read(const users::User& user, const Categories& categories,
                           std::vector<Entry>& entries) {
    for (auto& e : entries) {
        wipe(e);
    }
    entries.clear();
    clear();
    const auto paths = pathsOf(user);
    if (!paths || finishInterruptedSave(user.folder(), user.name())) {
        return FileFault::Record;
    }
    // Stamped before reading: a change made meanwhile shows as a changed stamp later.
    const FileStamp recordStamp = stampOf(paths->record);
    const FileStamp indexStamp = stampOf(paths->index);

    LineFile record = readWholeLines(paths->record);
    if (record.readError) {
        return FileFault::Record;
    }
    std::vector<std::string> plain = decryptAll(user, record);
    const Parsed parsed = parseEntries(plain, user.name());
    entries.reserve(parsed.entries.size());
    spans_.reserve(parsed.entries.size());
    for (const EntryLines& s : parsed.entries) {
        entries.push_back(entryFrom(plain, s));
        spans_.push_back({s.first, s.present});
    }
    wipeAll(plain);

    LineFile index = readWholeLines(paths->index);
    assignLabels(entries, index.lines(), categories);

    // The stored lines, kept to be copied as they are when the files are written again.
    const bool plainLf = record.content.find('\r') == std::string::npos;
    if (plainLf) {
        stored_ = std::move(record.content);
        stored_.resize(record.spans.empty()
                           ? 0
                           : record.spans.back().first + record.spans.back().second + 1);
        lines_.reserve(record.size());
        for (const auto& [offset, length] : record.spans) {
            lines_.push_back({offset, length});
        }
    } else {
        for (size_t i = 0; i < record.size(); ++i) {
            lines_.push_back({stored_.size(), record.line(i).size()});
            appendLine(stored_, record.line(i));
        }
    }
    padLines_ = parsed.padLines;
    indexRows_ = index.size();
    torn_ = record.torn || index.torn;
    recordExisted_ = record.existed;
    valid_ = true;
    owner_ = user.name();
    root_ = user.folder().root().string();
    recordStamp_ = recordStamp;
    indexStamp_ = indexStamp;
    return index.readError ? FileFault::Index : FileFault::None;
}

FileFault RecordFile::append(const users::User& user, const Categories& categories,
                             std::vector<Entry>& entries, const Entry& entry) {
    const auto paths = pathsOf(user);
    if (!paths || finishInterruptedSave(user.folder(), user.name())) {
        return FileFault::Record;
    }
    if (!current(user)) {
        if (store::trimTornLastLine(paths->record)) {
            return FileFault::Record;
        }
        if (store::trimTornLastLine(paths->index)) {
            return FileFault::Index;
        }
        if (const FileFault fault = read(user, categories, entries); fault != FileFault::None) {
            return fault;
        }
    }
    const std::uintmax_t recordBefore = recordStamp_.size;
    const std::uintmax_t indexBefore = indexStamp_.size;
    const size_t n = entries.size();

    std::string added;
    for (size_t i = 0; i < padLines_; ++i) {
        appendLine(added, user.encrypt(""));
    }
    for (std::string_view v : linesOf(user.name(), entry)) {
        appendLine(added, user.encrypt(v));
    }
    if (store::appendDurable(paths->record, added)) {
        store::truncateTo(paths->record, recordBefore);
        return FileFault::Record;
    }

    std::vector<Entry> one{entry};
    std::error_code indexError;
    if (indexRows_ > kLabelsPerEntry * n) {
        // Rows beyond the last entry would become the new entry's labels: write the index anew.
        indexError =
            store::replaceAtomically(paths->index, indexContent(entries) + indexContent(one));
    } else {
        // The rows the file lacks (completed by the rule when read), then the new labels.
        const std::string rows = indexContent(entries, indexRows_ / kLabelsPerEntry);
        const size_t partial = indexRows_ % kLabelsPerEntry;
        std::string_view missing = rows;
        for (size_t i = 0; i < partial; ++i) {
            missing.remove_prefix(missing.find('\n') + 1);
        }
        indexError = store::appendDurable(paths->index, std::string(missing) + indexContent(one));
        if (indexError) {
            store::truncateTo(paths->index, indexBefore);
        }
    }
    if (indexError) {
        store::truncateTo(paths->record, recordBefore);
        return FileFault::Index;
    }

    // Memory follows the files.
    size_t offset = stored_.size();
    stored_ += added;
    for (size_t start = offset; start < stored_.size();) {
        const size_t end = stored_.find('\n', start);
        lines_.push_back({start, end - start});
        start = end + 1;
    }
    if (padLines_ > 0 && !spans_.empty()) {
        spans_.back().present = kLinesPerEntry;
    }
    spans_.push_back({lines_.size() - kLinesPerEntry, kLinesPerEntry});
    padLines_ = 0;
    indexRows_ = kLabelsPerEntry * (n + 1);
    entries.push_back(entry);
    remember(user);
    return FileFault::None;
}

FileFault RecordFile::rewrite(const users::User& user, std::vector<Entry>& entries,
                              const std::vector<size_t>& removed, const Entry* added) {
    const auto paths = pathsOf(user);
    if (!paths || !valid_) {
        return FileFault::Record;
    }
    std::vector<bool> dropEntry(spans_.size(), false);
    std::vector<bool> dropLine(lines_.size(), false);
    for (size_t k : removed) {
        dropEntry[k] = true;
        for (size_t j = 0; j < spans_[k].present; ++j) {
            dropLine[spans_[k].first + j] = true;
        }
    }

    std::string stored;
    stored.reserve(stored_.size() + (added != nullptr ? 1024 : 0));
    std::vector<Line> lines;
    lines.reserve(lines_.size() + kLinesPerEntry);
    std::vector<size_t> newLineOf(lines_.size(), 0);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (dropLine[i]) {
            continue;
        }
        newLineOf[i] = lines.size();
        lines.push_back({stored.size(), lines_[i].length});
        appendLine(stored, std::string_view(stored_).substr(lines_[i].offset, lines_[i].length));
    }
    const auto addLine = [&](std::string_view plainValue) {
        const std::string line = user.encrypt(plainValue);
        lines.push_back({stored.size(), line.size()});
        appendLine(stored, line);
    };
    std::vector<Span> spans;
    spans.reserve(spans_.size() + 1);
    for (size_t k = 0; k < spans_.size(); ++k) {
        if (!dropEntry[k]) {
            spans.push_back({newLineOf[spans_[k].first], spans_[k].present});
        }
    }
    const bool padLast = padLines_ > 0 && !spans_.empty() && !dropEntry.back();
    if (padLast) {
        for (size_t i = 0; i < padLines_; ++i) {
            addLine("");
        }
        spans.back().present = kLinesPerEntry;
    }

    std::vector<Entry> kept;
    kept.reserve(entries.size() + 1);
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!dropEntry[k]) {
            kept.push_back(std::move(entries[k]));
        } else {
            wipe(entries[k]);
        }
    }
    if (added != nullptr) {
        const size_t first = lines.size();
        for (std::string_view v : linesOf(user.name(), *added)) {
            addLine(v);
        }
        spans.push_back({first, kLinesPerEntry});
        kept.push_back(*added);
    }

    const std::string index = indexContent(kept);
    const std::error_code ec = store::replacePair(
        user.folder(), savingMarkerName(user.name()), {recordFileName(user.name()), stored},
        {indexFileName(user.name()), index});
    if (ec) {
        // The caller reads the files again; the entries it passed are gone from here.
        entries = std::move(kept);
        valid_ = false;
        return FileFault::Record;
    }
    entries = std::move(kept);
    store::wipe(stored_);
    stored_ = std::move(stored);
    lines_ = std::move(lines);
    spans_ = std::move(spans);
    padLines_ = 0;
    indexRows_ = kLabelsPerEntry * entries.size();
    torn_ = false;
    recordExisted_ = true;
    remember(user);
    return FileFault::None;
}

std::error_code copyRecordFile(const users::User& from, const users::User& to,
                               const fs::path& target) {
    const auto source = from.folder().fileByName(recordFileName(from.name()));
    if (!source) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (auto ec = finishInterruptedSave(from.folder(), from.name())) {
        return ec;
    }
    LineFile record = readWholeLines(*source);
    if (record.readError) {
        return std::make_error_code(std::errc::io_error);
    }
    std::vector<char> ok;
    std::vector<std::string> plain = decryptAll(from, record, &ok);
    const Parsed parsed = parseEntries(plain, from.name());
    std::vector<bool> ownerLine(plain.size(), false);
    for (const EntryLines& s : parsed.entries) {
        ownerLine[s.first] = true;
    }
    std::string content;
    content.reserve(record.content.size() + 64);
    for (size_t i = 0; i < plain.size(); ++i) {
        if (ownerLine[i]) {
            appendLine(content, to.encrypt(to.name()));
        } else if (ok[i]) {
            appendLine(content, to.encrypt(plain[i]));
        } else {
            appendLine(content, record.line(i));
        }
    }
    wipeAll(plain);
    return store::replaceAtomically(target, content);
}

Migration migrateSharedRecords(const users::User& user, const Categories& categories) {
    Migration result;
    const auto paths = pathsOf(user);
    const auto sharedPath = user.folder().fileByName(kSharedRecordFile);
    // Names that cannot be formed are reported by the load that follows.
    if (!paths || !sharedPath || finishInterruptedSave(user.folder(), user.name()) ||
        store::exists(paths->index)) {
        return result;
    }
    RecordFile own;
    std::vector<Entry> ownEntries;
    if (own.read(user, categories, ownEntries) != FileFault::None) {
        return result; // the load that follows reports it; migrate at a later sign-in
    }
    LineFile shared = readWholeLines(*sharedPath, true);
    std::vector<std::string> sharedPlain = decryptAll(user, shared);
    const Parsed moved = parseEntries(sharedPlain, user.name());

    if (moved.entries.empty()) {
        wipeAll(sharedPlain);
        if (store::replaceAtomically(paths->index, indexContent(ownEntries))) {
            result.fault = FileFault::Index;
        }
        return result;
    }

    // The user's own file first (any entries it already holds stay), then the moved entries as
    // stored, each filled up to seven lines.
    std::string record = own.stored_;
    for (size_t i = 0; i < own.padLines_; ++i) {
        appendLine(record, user.encrypt(""));
    }
    std::string index = indexContent(ownEntries);
    for (const EntryLines& s : moved.entries) {
        for (size_t j = 0; j < s.present; ++j) {
            appendLine(record, shared.line(s.first + j));
        }
        for (size_t j = s.present; j < kLinesPerEntry; ++j) {
            appendLine(record, user.encrypt(""));
        }
        const std::string category = s.present > kCategoryLine ? sharedPlain[s.first + 1] : "";
        for (const auto& label : categories.labelsFor(category)) {
            appendLine(index, label);
        }
    }
    wipeAll(sharedPlain);
    for (auto& e : ownEntries) {
        wipe(e);
    }
    if (store::replacePair(user.folder(), savingMarkerName(user.name()),
                           {recordFileName(user.name()), record},
                           {indexFileName(user.name()), index})) {
        result.fault = FileFault::Record;
        return result;
    }
    result.moved = true;
    return result;
}

std::error_code EncryptUserData(const users::User& user, const std::vector<std::string>& lines) {
    const auto recordPath = user.folder().fileByName(recordFileName(user.name()));
    if (!recordPath) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string content;
    for (const auto& line : lines) {
        appendLine(content, user.encrypt(line));
    }
    return store::replaceAtomically(*recordPath, content);
}

} // namespace quorvel::records
