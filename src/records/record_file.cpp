#include "records/record_file.hpp"

#include "store/folder_lock.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"
#include "vault/change.hpp"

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

// Runs work(from, to) over n items; large counts are split over two threads (deciphering
// dominates loading), with the same result as one pass in order.
template <typename F> void parallelFor(size_t n, F work) {
    constexpr size_t kParallelFrom = 2048;
    if (n < kParallelFrom || std::thread::hardware_concurrency() < 2) {
        work(size_t{0}, n);
        return;
    }
    const size_t half = n / 2;
    try {
        std::thread helper(work, half, n);
        work(size_t{0}, half);
        helper.join();
    } catch (const std::system_error&) { // no thread to be had: do the rest here
        work(half, n);
    }
}

// What binds a stored line to its place (associated data of the cipher): the first line of an
// entry to its owner; every other line of an entry to the owner, to the nonce of the entry's
// first line (a random value of its own, so a per-entry id that rewrites keep) and to its line
// number within the entry. A value moved to another entry, another line or another user's file
// then no longer deciphers.
std::string ownerBinding(std::string_view user) {
    std::string ad = "o";
    ad += user;
    return ad;
}

std::string valueBinding(std::string_view user, std::string_view ownerNonce, size_t j) {
    std::string ad = "v";
    ad += user;
    ad.push_back('\0');
    ad += ownerNonce;
    ad.push_back(static_cast<char>('0' + j));
    return ad;
}

constexpr unsigned char kLegacyFormat = 0x01;
constexpr auto kEntryStart = static_cast<unsigned char>(store::LineKind::EntryStart);
constexpr auto kValue = static_cast<unsigned char>(store::LineKind::Value);

// Where an entry stands among the lines: its first line and the lines present (at most seven).
struct EntryLines {
    size_t first = 0;
    size_t present = 0;
    bool damagedStart = false; // its first line did not decipher; its place was inferred
};

struct Parsed {
    std::vector<EntryLines> entries;
    size_t padLines = 0; // lines missing from a last entry cut short
};

// Every line deciphered where it can be, and where the entries stand.
struct Deciphered {
    std::vector<std::string> plain;
    std::vector<char> ok;
    Parsed parsed;
};

// Finds the entries of a user: a line deciphering to the owner's name starts an entry and takes
// the six lines after it; a last entry cut short by the end of the file has fewer (its missing
// values read as empty). A line that does not decipher keeps the place of an entry when six
// lines follow it that start none and the line after them starts one (or the file ends, or it
// too does not decipher): so one damaged first line shows one damaged entry and shifts nothing.
Deciphered decipherRecords(const vault::User& user, const LineFile& file) {
    const size_t n = file.size();
    Deciphered d;
    d.plain.resize(n);
    d.ok.assign(n, 0);
    std::vector<unsigned char> format(n, 0);
    const std::string ownerAd = ownerBinding(user.name());
    // Pass 1: the lines that may start an entry (and every line of an earlier release).
    parallelFor(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            format[i] = store::lineFormat(file.line(i));
            if (format[i] == kEntryStart || format[i] == kLegacyFormat) {
                bool good = false;
                d.plain[i] = user.decrypt(file.line(i), ownerAd, &good);
                d.ok[i] = good;
            }
        }
    });
    const std::string owner = text::foldCase(user.name());
    // Folding keeps the length of an ASCII text, so an ASCII line of another length cannot
    // fold to the owner's name; that spares folding nearly every value.
    const auto isAscii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return (c & 0x80) == 0; });
    };
    std::vector<char> isOwner(n, 0);
    std::vector<char> failed(n, 0); // could start an entry but did not decipher
    for (size_t i = 0; i < n; ++i) {
        if (d.ok[i]) {
            const std::string& line = d.plain[i];
            isOwner[i] =
                !(line.size() != owner.size() && isAscii(line)) && text::foldCase(line) == owner;
        } else {
            failed[i] = format[i] != kValue;
        }
    }
    const auto damagedStartAt = [&](size_t i) {
        if (!failed[i] || i + kLinesPerEntry > n) {
            return false;
        }
        for (size_t j = 1; j < kLinesPerEntry; ++j) {
            if (isOwner[i + j]) {
                return false;
            }
        }
        const size_t next = i + kLinesPerEntry;
        return next == n || isOwner[next] || failed[next];
    };
    Parsed& p = d.parsed;
    const auto parse = [&] {
        p = Parsed();
        for (size_t i = 0; i < n;) {
            if (isOwner[i]) {
                const size_t present = std::min(kLinesPerEntry, n - i);
                p.entries.push_back({i, present, false});
                p.padLines = kLinesPerEntry - present;
                i += present;
            } else if (damagedStartAt(i)) {
                p.entries.push_back({i, kLinesPerEntry, true});
                p.padLines = 0;
                i += kLinesPerEntry;
            } else {
                ++i;
            }
        }
    };
    parse();
    // Lines written without a binding (by a tool, or the field cipher used directly) outside
    // the entries found: deciphered unbound, and where one starts an entry, found again.
    std::vector<char> inEntry(n, 0);
    for (const EntryLines& e : p.entries) {
        std::fill(inEntry.begin() + static_cast<std::ptrdiff_t>(e.first),
                  inEntry.begin() + static_cast<std::ptrdiff_t>(e.first + e.present), 1);
    }
    bool foundMore = false;
    for (size_t i = 0; i < n; ++i) {
        if (!inEntry[i] && format[i] == kValue) {
            bool good = false;
            d.plain[i] = user.decrypt(file.line(i), std::string_view(), &good);
            d.ok[i] = good;
            if (good && text::foldCase(d.plain[i]) == owner) {
                isOwner[i] = 1;
                foundMore = true;
            }
        }
    }
    if (foundMore) {
        parse();
    }
    // Pass 2: the other lines of each entry, bound to the entry's first line.
    struct Pending {
        size_t line;
        size_t entry;
        size_t j;
    };
    std::vector<Pending> pending;
    std::vector<std::string> nonces(p.entries.size());
    for (size_t k = 0; k < p.entries.size(); ++k) {
        const EntryLines& e = p.entries[k];
        nonces[k] = store::lineNonce(file.line(e.first));
        for (size_t j = 1; j < e.present; ++j) {
            if (format[e.first + j] == kValue) {
                pending.push_back({e.first + j, k, j});
            }
        }
    }
    parallelFor(pending.size(), [&](size_t from, size_t to) {
        for (size_t x = from; x < to; ++x) {
            const Pending& q = pending[x];
            bool good = false;
            d.plain[q.line] = user.decrypt(file.line(q.line),
                                           valueBinding(user.name(), nonces[q.entry], q.j), &good);
            if (!good) { // a line written without a binding still reads; a moved one does not
                d.plain[q.line] = user.decrypt(file.line(q.line), std::string_view(), &good);
            }
            d.ok[q.line] = good;
        }
    });
    if (p.entries.empty() || p.entries.back().damagedStart) {
        p.padLines = 0;
    }
    return d;
}

void wipeAll(std::vector<std::string>& v) {
    for (auto& s : v) {
        store::wipe(s);
    }
    v.clear();
}

// Line j of an entry, moved out of the deciphered lines ("" when the entry is cut short or the
// line did not decipher).
std::string take(Deciphered& d, const EntryLines& s, size_t j, bool& damaged) {
    if (j >= s.present) {
        return {};
    }
    if (!d.ok[s.first + j]) {
        damaged = true;
        return {};
    }
    return std::move(d.plain[s.first + j]);
}

Entry entryFrom(Deciphered& d, const EntryLines& s) {
    Entry e;
    e.damaged = s.damagedStart;
    e.category = take(d, s, kCategoryLine, e.damaged);
    bool titleDamaged = false;
    e.title = take(d, s, kTitleLine, titleDamaged);
    // An entry whose first line is damaged shows as damaged whatever its title line holds (the
    // values bound to it are its own and are shown); so does one whose title is damaged.
    if (titleDamaged || s.damagedStart) {
        e.damaged = true;
        store::wipe(e.title);
        e.title = std::string(kDamagedTitle);
    }
    for (size_t n = 0; n < 4; ++n) {
        e.values[n] = take(d, s, kValueLines[n], e.damaged);
    }
    return e;
}

// The seven plain lines of an entry, in file order.
std::array<std::string_view, kLinesPerEntry> linesOf(std::string_view owner, const Entry& e) {
    return {owner, e.category, e.values[0], e.values[1], e.values[2], e.title, e.values[3]};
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

// A new entry's seven stored lines: its first line, then the others bound to it.
std::string encryptEntry(const vault::User& user, const Entry& e) {
    const auto plain = linesOf(user.name(), e);
    std::string out;
    const std::string first =
        user.encrypt(plain[0], ownerBinding(user.name()), store::LineKind::EntryStart);
    appendLine(out, first);
    const std::string nonce = store::lineNonce(first);
    for (size_t j = 1; j < kLinesPerEntry; ++j) {
        appendLine(out, user.encrypt(plain[j], valueBinding(user.name(), nonce, j)));
    }
    return out;
}

// Empty values for lines from..6 of an entry cut short whose first line is stored as ownerLine.
std::string paddingLines(const vault::User& user, std::string_view ownerLine, size_t from) {
    const std::string nonce = store::lineNonce(ownerLine);
    std::string out;
    for (size_t j = from; j < kLinesPerEntry; ++j) {
        appendLine(out, user.encrypt("", valueBinding(user.name(), nonce, j)));
    }
    return out;
}

std::string indexContent(std::span<const Entry> entries, size_t fromEntry = 0) {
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

std::optional<Paths> pathsOf(const vault::User& user) {
    if (user.name().empty()) {
        return std::nullopt; // would address the shared file of earlier releases
    }
    auto record = user.folder().fileByName(recordFileName(user.name()));
    auto index = user.folder().fileByName(indexFileName(user.name()));
    if (!record || !index) {
        return std::nullopt;
    }
    return Paths{std::move(*record), std::move(*index)};
}

// Where new lines go at the end of a file: its bytes from keep on become ends and the new
// lines. A last line without its line end is what a write cut short leaves: it is cut away; the
// line ends after the last line's text become one "\n" each (see store::lineEndsAsLf), so no
// "\r" is left to pair with the first new line. A missing file is created with the new lines.
struct AppendPoint {
    bool ok = true;
    std::uintmax_t size = 0;
    std::uintmax_t keep = 0;
    std::string ends;
};

AppendPoint appendPoint(const fs::path& path) {
    AppendPoint p;
    const auto size = store::fileSize(path);
    if (!size) {
        return p;
    }
    p.size = *size;
    for (std::uintmax_t chunk = 4096;; chunk *= 2) {
        const std::uintmax_t from = p.size > chunk ? p.size - chunk : 0;
        std::error_code ec;
        const auto tail = store::readFrom(path, from, ec);
        if (!tail) {
            p.ok = false;
            return p;
        }
        const size_t lastEnd = tail->find_last_of("\r\n");
        const bool atStart = from == 0;
        if (lastEnd == std::string::npos) {
            if (atStart) {
                return p; // no whole line at all: keep 0
            }
            continue;
        }
        if (!atStart && tail->find_last_not_of("\r\n", lastEnd) == std::string::npos) {
            continue; // the run of line ends may begin before this chunk
        }
        const store::TailFix fix =
            store::lineEndsAsLf(std::string_view(*tail).substr(0, lastEnd + 1));
        p.keep = from + fix.keep;
        p.ends = fix.ends;
        return p;
    }
}

FileFault faultOf(const std::error_code& ec) {
    return ec == vault::Errc::UserChanged ? FileFault::UserChanged : FileFault::Record;
}

} // namespace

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

void RecordFile::remember(const vault::User& user) {
    const auto paths = pathsOf(user);
    valid_ = paths.has_value();
    owner_ = user.name();
    root_ = user.folder().root().string();
    if (paths) {
        recordStamp_ = stampOf(paths->record);
        indexStamp_ = stampOf(paths->index);
    }
}

bool RecordFile::current(const vault::User& user) const {
    if (!valid_ || torn_ || owner_ != user.name() || root_ != user.folder().root().string()) {
        return false;
    }
    const auto paths = pathsOf(user);
    return paths && stampOf(paths->record) == recordStamp_ && stampOf(paths->index) == indexStamp_;
}

FileFault RecordFile::read(const vault::User& user, const Categories& categories,
                           std::vector<Entry>& entries) {
    for (auto& e : entries) {
        wipe(e);
    }
    entries.clear();
    clear();
    const auto paths = pathsOf(user);
    if (!paths) {
        return FileFault::Record;
    }
    std::error_code lockError;
    const store::FolderLock lock = vault::lockForReading(user.folder(), lockError);
    if (!lock.held()) {
        return FileFault::Record;
    }
    // Stamped before reading: a change made meanwhile shows as a changed stamp later.
    const FileStamp recordStamp = stampOf(paths->record);
    const FileStamp indexStamp = stampOf(paths->index);

    LineFile record = readWholeLines(paths->record);
    if (record.readError) {
        return FileFault::Record;
    }
    Deciphered deciphered = decipherRecords(user, record);
    const Parsed& parsed = deciphered.parsed;
    entries.reserve(parsed.entries.size());
    spans_.reserve(parsed.entries.size());
    size_t damagedTitles = 0;
    for (const EntryLines& s : parsed.entries) {
        entries.push_back(entryFrom(deciphered, s));
        spans_.push_back({s.first, s.present});
        // Each damaged entry its own title, so that an edit or removal takes that one only.
        if (entries.back().damaged && entries.back().title == kDamagedTitle &&
            ++damagedTitles > 1) {
            // "(damaged entry 2)" and so on.
            entries.back().title = std::string(kDamagedTitle.substr(0, kDamagedTitle.size() - 1)) +
                                   " " + std::to_string(damagedTitles) + ")";
        }
    }
    wipeAll(deciphered.plain);

    LineFile index = readWholeLines(paths->index);
    assignLabels(entries, index.lines(), categories);

    // The stored lines, kept to be copied as they are when the files are written again.
    const bool plainLf = record.content.find('\r') == std::string::npos;
    if (plainLf) {
        stored_ = std::move(record.content);
        stored_.resize(
            record.spans.empty() ? 0 : record.spans.back().first + record.spans.back().second + 1);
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

FileFault RecordFile::append(const vault::User& user, const Categories& categories,
                             std::vector<Entry>& entries, std::span<const Entry> added) {
    const auto paths = pathsOf(user);
    if (!paths) {
        return FileFault::Record;
    }
    if (!current(user)) {
        if (const FileFault fault = read(user, categories, entries); fault != FileFault::None) {
            return fault;
        }
    }
    const size_t n = entries.size();
    const AppendPoint record = appendPoint(paths->record);
    const AppendPoint index = appendPoint(paths->index);
    if (!record.ok) {
        return FileFault::Record;
    }
    if (!index.ok) {
        return FileFault::Index;
    }

    std::string lines;
    if (padLines_ > 0 && !spans_.empty()) {
        const Line& first = lines_[spans_.back().first];
        lines = paddingLines(user, std::string_view(stored_).substr(first.offset, first.length),
                             kLinesPerEntry - padLines_);
    }
    for (const Entry& e : added) {
        lines += encryptEntry(user, e);
    }

    vault::Change change(user.folder());
    change.require([&user] { return user.stillCurrent(); });
    change.replaceTail(recordFileName(user.name()), record.keep, record.size, record.ends + lines);
    if (indexRows_ > kLabelsPerEntry * n) {
        // Rows beyond the last entry would become the new entries' labels: write it anew.
        change.put(indexFileName(user.name()), indexContent(entries) + indexContent(added));
    } else {
        // The rows the file lacks (completed by the rule when read), then the new labels.
        const std::string rows = indexContent(entries, indexRows_ / kLabelsPerEntry);
        std::string_view missing = rows;
        for (size_t i = 0; i < indexRows_ % kLabelsPerEntry; ++i) {
            missing.remove_prefix(missing.find('\n') + 1);
        }
        change.replaceTail(indexFileName(user.name()), index.keep, index.size,
                           index.ends + std::string(missing) + indexContent(added));
    }
    if (const auto ec = change.commit()) {
        store::wipe(lines);
        return change.failedFile() == indexFileName(user.name()) ? FileFault::Index : faultOf(ec);
    }

    // Memory follows the files.
    const size_t offset = stored_.size();
    stored_ += lines;
    store::wipe(lines);
    for (size_t start = offset; start < stored_.size();) {
        const size_t end = stored_.find('\n', start);
        lines_.push_back({start, end - start});
        start = end + 1;
    }
    if (padLines_ > 0 && !spans_.empty()) {
        spans_.back().present = kLinesPerEntry;
    }
    for (size_t k = 0; k < added.size(); ++k) {
        spans_.push_back({lines_.size() - kLinesPerEntry * (added.size() - k), kLinesPerEntry});
        entries.push_back(added[k]);
    }
    padLines_ = 0;
    indexRows_ = kLabelsPerEntry * entries.size();
    torn_ = false;
    recordExisted_ = true;
    remember(user);
    return FileFault::None;
}

FileFault RecordFile::rewrite(const vault::User& user, std::vector<Entry>& entries,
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
    std::vector<Span> spans;
    spans.reserve(spans_.size() + 1);
    for (size_t k = 0; k < spans_.size(); ++k) {
        if (!dropEntry[k]) {
            spans.push_back({newLineOf[spans_[k].first], spans_[k].present});
        }
    }
    const auto addLines = [&](const std::string& content) {
        for (size_t start = 0; start < content.size();) {
            const size_t end = content.find('\n', start);
            lines.push_back({stored.size(), end - start});
            appendLine(stored, std::string_view(content).substr(start, end - start));
            start = end + 1;
        }
    };
    const bool padLast = padLines_ > 0 && !spans_.empty() && !dropEntry.back();
    if (padLast) {
        const Line& first = lines_[spans_.back().first];
        addLines(paddingLines(user, std::string_view(stored_).substr(first.offset, first.length),
                              kLinesPerEntry - padLines_));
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
        addLines(encryptEntry(user, *added));
        spans.push_back({first, kLinesPerEntry});
        kept.push_back(*added);
    }

    vault::Change change(user.folder());
    change.require([&user] { return user.stillCurrent(); });
    change.put(recordFileName(user.name()), stored);
    change.put(indexFileName(user.name()), indexContent(kept));
    if (const std::error_code ec = change.commit()) {
        // The caller reads the files again; the entries it passed are gone from here.
        store::wipe(stored);
        entries = std::move(kept);
        valid_ = false;
        return faultOf(ec);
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

std::optional<std::string> recordFileCopy(const vault::User& from, const vault::User& to) {
    const auto source = from.folder().fileByName(recordFileName(from.name()));
    if (!source) {
        return std::nullopt;
    }
    LineFile record = readWholeLines(*source);
    if (record.readError) {
        return std::nullopt;
    }
    Deciphered d = decipherRecords(from, record);
    // Per line: the entry it belongs to and its number there (0 for lines outside entries).
    std::vector<const EntryLines*> entryOf(record.size(), nullptr);
    for (const EntryLines& e : d.parsed.entries) {
        for (size_t j = 0; j < e.present; ++j) {
            entryOf[e.first + j] = &e;
        }
    }
    std::string content;
    content.reserve(record.content.size() + 64);
    std::string nonce;
    for (size_t i = 0; i < record.size(); ++i) {
        const EntryLines* e = entryOf[i];
        if (e != nullptr && e->first == i) {
            if (e->damagedStart) {
                appendLine(content, record.line(i)); // keeps its place, still damaged
                nonce = store::lineNonce(record.line(i));
            } else {
                const std::string first =
                    to.encrypt(to.name(), ownerBinding(to.name()), store::LineKind::EntryStart);
                nonce = store::lineNonce(first);
                appendLine(content, first);
            }
        } else if (!d.ok[i]) {
            appendLine(content, record.line(i));
        } else if (e != nullptr) {
            appendLine(content,
                       to.encrypt(d.plain[i], valueBinding(to.name(), nonce, i - e->first)));
        } else {
            appendLine(content, to.encrypt(d.plain[i]));
        }
    }
    wipeAll(d.plain);
    return content;
}

Migration migrateSharedRecords(const vault::User& user, const Categories& categories) {
    Migration result;
    const auto paths = pathsOf(user);
    const auto sharedPath = user.folder().fileByName(kSharedRecordFile);
    // Names that cannot be formed are reported by the load that follows.
    if (!paths || !sharedPath || store::exists(paths->index)) {
        return result;
    }
    RecordFile own;
    std::vector<Entry> ownEntries;
    if (own.read(user, categories, ownEntries) != FileFault::None) {
        return result; // the load that follows reports it; migrate at a later sign-in
    }
    LineFile shared = readWholeLines(*sharedPath, true);
    Deciphered sharedRead = decipherRecords(user, shared);
    const Parsed& moved = sharedRead.parsed;
    std::vector<std::string>& sharedPlain = sharedRead.plain;

    // Lines of other users read as damaged entries here: they are not known to be this user's
    // and stay where they are.
    const bool anyOwn = std::any_of(moved.entries.begin(), moved.entries.end(),
                                    [](const EntryLines& e) { return !e.damagedStart; });
    vault::Change change(user.folder());
    change.require([&user] { return user.stillCurrent(); });
    if (!anyOwn) {
        wipeAll(sharedPlain);
        change.put(indexFileName(user.name()), indexContent(ownEntries));
        for (auto& e : ownEntries) {
            wipe(e);
        }
        if (const auto ec = change.commit()) {
            result.fault =
                ec == vault::Errc::UserChanged ? FileFault::UserChanged : FileFault::Index;
        }
        return result;
    }

    // The user's own file first (any entries it already holds stay), then the moved entries as
    // stored, each filled up to seven lines.
    std::string record = own.stored_;
    if (own.padLines_ > 0 && !own.spans_.empty()) {
        const auto& first = own.lines_[own.spans_.back().first];
        record +=
            paddingLines(user, std::string_view(own.stored_).substr(first.offset, first.length),
                         kLinesPerEntry - own.padLines_);
    }
    std::string index = indexContent(ownEntries);
    for (const EntryLines& s : moved.entries) {
        if (s.damagedStart) {
            continue; // not known to be this user's
        }
        for (size_t j = 0; j < s.present; ++j) {
            appendLine(record, shared.line(s.first + j));
        }
        record += paddingLines(user, shared.line(s.first), s.present);
        const std::string category = s.present > kCategoryLine ? sharedPlain[s.first + 1] : "";
        for (const auto& label : categories.labelsFor(category)) {
            appendLine(index, label);
        }
    }
    wipeAll(sharedPlain);
    for (auto& e : ownEntries) {
        wipe(e);
    }
    change.put(recordFileName(user.name()), std::move(record));
    change.put(indexFileName(user.name()), std::move(index));
    if (const auto ec = change.commit()) {
        result.fault = faultOf(ec);
        return result;
    }
    result.moved = true;
    return result;
}

std::error_code EncryptUserData(const vault::User& user, const std::vector<std::string>& lines) {
    const auto recordPath = user.folder().fileByName(recordFileName(user.name()));
    if (!recordPath) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Each line equal to the user's name starts an entry; the six after it are bound to it.
    std::string content;
    std::string nonce;
    size_t j = kLinesPerEntry;
    for (const auto& line : lines) {
        if (text::equalsIgnoreCase(line, user.name())) {
            const std::string first =
                user.encrypt(line, ownerBinding(user.name()), store::LineKind::EntryStart);
            nonce = store::lineNonce(first);
            appendLine(content, first);
            j = 1;
        } else if (j < kLinesPerEntry) {
            appendLine(content, user.encrypt(line, valueBinding(user.name(), nonce, j++)));
        } else {
            appendLine(content, user.encrypt(line));
        }
    }
    vault::Change change(user.folder());
    change.require([&user] { return user.stillCurrent(); });
    change.put(recordFileName(user.name()), std::move(content));
    return change.commit();
}

} // namespace quorvel::records
