/*
 * Enciphers and deciphers document files on disk, and opens and saves enciphered notes. runBatch
 * walks the items in order, turns one cancel flag and a running byte count into a RunControl per
 * file, and calls encipherDocument or decipherDocument, which read the source through Source,
 * write into a staged file and commit it only after the whole stream succeeded. Rich-text sources
 * are read whole and parsed on the calling thread while a TextPipe thread enciphers the extracted
 * text; other sources are enciphered as read in 1 MiB pieces. When a trash folder is given, an
 * enciphered source is moved there after its output is placed.
 */
#include "crypt/documents.hpp"

#include "rtf/rtf_edit_field.hpp"
#include "rtf/rtf_encoding.hpp"
#include "rtf/rtf_input.hpp"
#include "rtf/rtf_parser.hpp"
#include "store/files.hpp"
#include "store/places.hpp"
#include "store/trash.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::crypt {

namespace crypt_text {

std::string cantRead(std::string_view name) {
    return "Can't read file \"" + std::string(name) + "\"...";
}
std::string cantDecrypt(std::string_view name) {
    return "Can't decrypt file \"" + std::string(name) +
           "\": it is damaged or was encrypted with another key.";
}
std::string cantSave(std::string_view name) {
    return "Can't save file \"" + std::string(name) + "\"...";
}
std::string cantTrash(std::string_view name) {
    return "Can't move file \"" + std::string(name) +
           "\" to the Trash; it was encrypted and left where it was.";
}

} // namespace crypt_text

namespace {

constexpr std::size_t kReadPiece = 1u << 20;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

class Source {
public:
    ~Source() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Missing, Unreadable or Done.
    FileStatus open(const fs::path& path) {
        // Missing also covers a path whose parent is not a folder; any other open failure is
        // Unreadable.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            return errno == ENOENT || errno == ENOTDIR ? FileStatus::Missing
                                                       : FileStatus::Unreadable;
        }
        struct stat st {};
        // A folder opens read-only without error, so it is rejected here; the descriptor is closed
        // by the destructor.
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            return FileStatus::Unreadable;
        }
        return FileStatus::Done;
    }
    // The size the file has now (a hint).
    std::size_t size() const {
        struct stat st {};
        // Zero when fstat fails or the size is not positive; callers use it only to size a buffer.
        return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }
    // Up to n bytes into buf; 0 at the end; -1 on an error.
    ssize_t read(char* buf, std::size_t n) {
        // Loops until n bytes or the end, retrying interrupted reads, so a short count means the
        // end was reached.
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_, buf + got, n - got);
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            if (r == 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        return static_cast<ssize_t>(got);
    }

private:
    int fd_ = -1;
};

bool cancelled(const RunControl& control) {
    // Polled between pieces; a null flag means the run cannot be cancelled.
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
}

std::string nameOf(const fs::path& path) {
    return path.filename().string();
}

FileResult result(FileStatus status, std::string message = {}) {
    return FileResult{status, {}, std::move(message)};
}

FileResult opened(FileStatus status, const fs::path& source) {
    // A missing source gets the fixed not-found message; every other failure names the file.
    return status == FileStatus::Missing ? result(status, std::string(crypt_text::kCantFindFile))
                                         : result(status, crypt_text::cantRead(nameOf(source)));
}

// Where the output goes, and its staged file; nullopt-like failure as Unwritable.
FileResult stage(store::StagedFile& out, const fs::path& folder, std::string_view name) {
    // makeFolders and open are read as returning a value that converts to true on failure; a name
    // the folder cannot hold gives nullopt.
    const std::optional<fs::path> target = store::Folder(folder).fileByName(name);
    if (!target || store::makeFolders(folder) || out.open(*target)) {
        return result(FileStatus::Unwritable, crypt_text::cantSave(name));
    }
    return result(FileStatus::Done);
}

// The document for the reader: a byte-order mark is no part of it.
std::string_view withoutBom(std::string_view content) {
    return content.starts_with(kBom) ? content.substr(kBom.size()) : content;
}

// Pieces of text handed from the reader to a consumer on a thread of its own, a few at a time.
class TextPipe {
public:
    // thread_ is declared last, so the consumer starts only after the queue, lock and flags it
    // uses are constructed; declaring it earlier would let run() touch unbuilt members.
    explicit TextPipe(std::function<bool(std::string_view)> consume)
        : consume_(std::move(consume)), thread_([this] { run(); }) {}
    ~TextPipe() { finish(); }

    void put(std::string&& text) {
        std::unique_lock lock(mutex_);
        // At most four pieces wait, so the reader stays at most that far ahead of the enciphering
        // thread and memory stays bounded.
        room_.wait(lock, [this] { return queue_.size() < kDepth; });
        queue_.push_back(std::move(text));
        ready_.notify_one();
    }
    // Waits for the consumer to take everything; false when it refused a piece.
    bool finish() {
        // Closing before the join lets run() drain the queue and return; a second call, from the
        // destructor, finds the thread joined and only returns ok_, which is read after the join
        // that orders it after the consumer's last write.
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                closed_ = true;
            }
            ready_.notify_one();
            thread_.join();
        }
        return ok_;
    }

private:
    static constexpr std::size_t kDepth = 4;

    void run() {
        for (;;) {
            std::string text;
            {
                std::unique_lock lock(mutex_);
                // Returns only once closed with nothing queued, so every piece put before finish
                // is handled.
                ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
                if (queue_.empty()) {
                    return;
                }
                text = std::move(queue_.front());
                queue_.pop_front();
            }
            // Room is signalled before consuming, so the reader can queue the next piece while
            // this one is enciphered.
            room_.notify_one();
            // After a refusal the rest is only taken off the queue.
            ok_ = ok_ && consume_(text);
            store::wipe(text);
        }
    }

    std::function<bool(std::string_view)> consume_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::string> queue_;
    bool closed_ = false;
    bool ok_ = true;
    std::thread thread_;
};

// A reader's target that hands its text on in pieces of about 1 MiB, as the field would hold
// it: whenever the field holds that much at a change of state, its text goes and the field
// starts again in the same state.
class PipedText : public rtf::RtfTarget {
public:
    explicit PipedText(TextPipe& pipe) : pipe_(pipe) { field_.Reserve(2 * kReadPiece); }
    void SetState(const rtf::RtfState& state) override {
        field_.SetState(state);
        // The state is applied before the check and again on the fresh field, so the next piece
        // opens in the state the text had when cut.
        if (field_.Text().size() >= kReadPiece) {
            pipe_.put(field_.TakeText());
            field_.Reserve(2 * kReadPiece);
            field_.SetState(state);
        }
    }
    void Write(std::string_view text) override { field_.Write(text); }
    bool Preprocess() override { return field_.Preprocess(); }
    bool Postprocess() override {
        field_.Postprocess();
        // Sends the remainder, which may be empty.
        pipe_.put(field_.TakeText());
        return true;
    }
    void Export(rtf::RtfTarget& target) override { field_.Export(target); }

private:
    TextPipe& pipe_;
    rtf::RtfEditField field_;
};

rtf::RtfEnvironment readerEnvironment(std::size_t size, const RunControl& control) {
    rtf::RtfEnvironment env;
    rtf::SetDateTexts(env, std::time(nullptr));
    env.cancel = control.cancel;
    if (control.progress) {
        // Percent to bytes: for a 10,000,000-byte document, 40 gives 4,000,000. The lambda holds
        // control by reference, so the environment must not outlive it.
        env.progress = [&control, size](int percent) {
            control.progress(size * static_cast<std::uint64_t>(percent) / 100);
        };
    }
    return env;
}

void readRichText(std::string_view document, const RunControl& control, TextPipe& pipe) {
    rtf::RtfInput input(withoutBom(document));
    PipedText target(pipe);
    // Parsing runs on this thread; each finished piece goes into the pipe and may block there
    // while four pieces wait.
    rtf::RtfParser parser(readerEnvironment(document.size(), control));
    parser.Parse(input, target);
}

} // namespace

// Judges only the start of a file: a byte-order mark and leading spaces or line ends are skipped
// before looking for the RTF opening.
bool isRichText(std::string_view head) {
    if (head.starts_with(kBom)) {
        head.remove_prefix(kBom.size());
    }
    while (!head.empty() &&
           (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n')) {
        head.remove_prefix(1);
    }
    return head.starts_with("{\\rtf");
}

std::string noteTextOf(std::string_view content) {
    if (isRichText(content)) {
        rtf::RtfEnvironment env;
        rtf::SetDateTexts(env, std::time(nullptr));
        return rtf::RtfToText(withoutBom(content), std::move(env));
    }
    content = withoutBom(content);
    // Text that is not valid UTF-8 is read as Windows Latin-1: ASCII bytes stay, each higher byte
    // is appended through the code page, or copied raw when no code page is found.
    if (text::isValidUtf8(content)) {
        return std::string(content);
    }
    std::string out;
    // One eighth extra leaves room for bytes that the code page turns into longer sequences.
    out.reserve(content.size() + content.size() / 8);
    const rtf::CodePage* cp = rtf::CodePage::forEncoding(rtf::encoding::kWindowsLatin1);
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || cp == nullptr) {
            out.push_back(c);
        } else {
            cp->append(byte, out);
        }
    }
    return out;
}

FileResult encipherDocument(const DocumentKey& key, const fs::path& source,
                            std::string_view outputName, const fs::path& outputFolder,
                            const fs::path* trash, const RunControl& control) {
    // An empty path is an item with nothing to do, not an error.
    if (source.empty()) {
        return result(FileStatus::Skipped);
    }
    Source in;
    if (const FileStatus s = in.open(source); s != FileStatus::Done) {
        return opened(s, source);
    }
    // The first piece decides between the rich-text and plain paths, and is read before staging so
    // no output is staged for a source that cannot be read.
    std::string piece(kReadPiece, '\0');
    ssize_t n = in.read(piece.data(), piece.size());
    if (n < 0) {
        return opened(FileStatus::Unreadable, source);
    }
    piece.resize(static_cast<std::size_t>(n));

    store::StagedFile out;
    if (FileResult r = stage(out, outputFolder, outputName); r.status != FileStatus::Done) {
        return r;
    }
    bool writeFailed = false;
    Encipherer cipher(key, [&](std::string_view text) {
        // writeFailed is sticky; it also tells the check after finish that a write, not the
        // cipher, failed.
        writeFailed = writeFailed || static_cast<bool>(out.write(text));
        return !writeFailed;
    });

    if (isRichText(piece)) {
        // The reader needs the whole document. Read into memory that is not cleared first: a
        // large document would otherwise be written twice.
        std::size_t capacity = std::max(in.size(), piece.size()) + kReadPiece;
        // The size hint plus 1 MiB usually lets the last read return 0 without doubling: a 3 MiB
        // file gets 4 MiB, reads 3 MiB, then sees the end.
        auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(buffer.get(), piece.data(), piece.size());
        std::size_t size = piece.size();
        for (;;) {
            // Doubles only when full, as when the file grew after its size was taken.
            if (size == capacity) {
                capacity *= 2;
                auto larger = std::make_unique_for_overwrite<char[]>(capacity);
                std::memcpy(larger.get(), buffer.get(), size);
                buffer = std::move(larger);
            }
            n = in.read(buffer.get() + size, capacity - size);
            if (n < 0) {
                return opened(FileStatus::Unreadable, source);
            }
            if (n == 0) {
                break;
            }
            size += static_cast<std::size_t>(n);
        }
        const std::string_view document(buffer.get(), size);
        // The reader's text is enciphered and written on a second thread while it reads on.
        TextPipe pipe([&cipher](std::string_view text) { return cipher.update(text); });
        readRichText(document, control, pipe);
        // Cancellation is tested first because the parser may stop early on the flag while the
        // pipe still reports success for the text it got.
        if (!pipe.finish() || cancelled(control)) {
            return cancelled(control)
                       ? result(FileStatus::Cancelled)
                       : result(FileStatus::Unwritable, crypt_text::cantSave(outputName));
        }
        if (control.progress) {
            // The parser reports by percent, so the full size is reported once parsing ends.
            control.progress(document.size());
        }
    } else {
        std::uint64_t done = 0;
        // A read of 0 empties piece and ends the loop; an empty file seals only a final empty
        // chunk, giving a 60-character stored form.
        while (!piece.empty()) {
            if (cancelled(control)) {
                store::wipe(piece);
                return result(FileStatus::Cancelled);
            }
            // A refused write makes update return false; finish then fails too and the result is
            // Unwritable.
            if (!cipher.update(piece)) {
                break;
            }
            done += piece.size();
            if (control.progress) {
                control.progress(done);
            }
            // The last read may have shrunk piece, so it is grown back to full size before each
            // read.
            piece.resize(kReadPiece);
            n = in.read(piece.data(), piece.size());
            if (n < 0) {
                store::wipe(piece);
                return opened(FileStatus::Unreadable, source);
            }
            piece.resize(static_cast<std::size_t>(n));
        }
        store::wipe(piece);
    }
    fs::path placed;
    // The output is placed only after the final chunk is sealed and every write succeeded.
    if (!cipher.finish() || writeFailed || out.commitNew(&placed)) {
        return result(FileStatus::Unwritable, crypt_text::cantSave(outputName));
    }
    // Trashing follows a successful commit; a failed move keeps both files and still reports the
    // placed path.
    if (trash != nullptr && !store::moveToTrash(*trash, source)) {
        return FileResult{FileStatus::NotTrashed, placed, crypt_text::cantTrash(nameOf(source))};
    }
    return FileResult{FileStatus::Done, placed, {}};
}

FileResult decipherDocument(const DocumentKey& key, const fs::path& source,
                            std::string_view outputName, const fs::path& outputFolder,
                            const RunControl& control) {
    if (source.empty()) {
        return result(FileStatus::Skipped);
    }
    Source in;
    if (const FileStatus s = in.open(source); s != FileStatus::Done) {
        return opened(s, source);
    }
    store::StagedFile out;
    if (FileResult r = stage(out, outputFolder, outputName); r.status != FileStatus::Done) {
        return r;
    }
    // The text is written in pieces of about 1 MiB, not chunk by chunk.
    std::string pending;
    pending.reserve(kReadPiece + kChunkPlain);
    // write is read as true on failure, so written is its negation; pending is wiped either way.
    const auto flush = [&] {
        const bool written = !out.write(pending);
        store::wipe(pending);
        return written;
    };
    Decipherer cipher(key, [&](std::string_view plain) {
        pending.append(plain);
        // A failed write makes the sink refuse, which Decipherer records as Error::Sink.
        return pending.size() < kReadPiece || flush();
    });
    std::string piece(kReadPiece, '\0');
    std::uint64_t done = 0;
    for (;;) {
        // Checked before each read; a cancelled run returns without finishing the stream or
        // committing.
        if (cancelled(control)) {
            return result(FileStatus::Cancelled);
        }
        piece.resize(kReadPiece);
        const ssize_t n = in.read(piece.data(), piece.size());
        if (n < 0) {
            return opened(FileStatus::Unreadable, source);
        }
        if (n == 0) {
            break;
        }
        piece.resize(static_cast<std::size_t>(n));
        // update fails on damage or a refused write; the loop stops and finish then returns false
        // with that error kept.
        if (!cipher.update(piece)) {
            break;
        }
        // Progress counts stored-form bytes, the same measure runBatch totals with fileSize.
        done += static_cast<std::uint64_t>(n);
        if (control.progress) {
            control.progress(done);
        }
    }
    const bool whole = cipher.finish();
    // Text still below 1 MiB is written only after the whole stream authenticated.
    if (whole && !flush()) {
        return result(FileStatus::Unwritable, crypt_text::cantSave(outputName));
    }
    if (!whole) {
        store::wipe(pending);
        // A write failure and a damaged source are told apart by the first error the Decipherer
        // recorded.
        if (cipher.error() == Decipherer::Error::Sink) {
            return result(FileStatus::Unwritable, crypt_text::cantSave(outputName));
        }
        return result(FileStatus::Damaged, crypt_text::cantDecrypt(nameOf(source)));
    }
    fs::path placed;
    if (out.commitNew(&placed)) {
        return result(FileStatus::Unwritable, crypt_text::cantSave(outputName));
    }
    return FileResult{FileStatus::Done, placed, {}};
}

BatchTarget encipherTarget(const store::Places& places) {
    // Enciphered files go into a folder on the desktop and sources go to the trash; deciphered
    // files go to the desktop itself and sources stay.
    return BatchTarget{places.desktop / std::string(kEncryptedFolder), places.trash};
}

BatchTarget decipherTarget(const store::Places& places) {
    return BatchTarget{places.desktop, std::nullopt};
}

BatchResult runBatch(Direction direction, const DocumentKey& key,
                     const std::vector<BatchItem>& items, const BatchTarget& target,
                     const std::atomic<bool>* cancel,
                     const std::function<void(const BatchProgress&)>& progress,
                     const std::function<void(std::size_t, const FileResult&)>& fileDone) {
    BatchResult batch;
    BatchProgress state;
    state.files = items.size();
    // Sources whose size cannot be read add nothing to the total.
    for (const BatchItem& item : items) {
        if (auto size = store::fileSize(item.path)) {
            state.bytesTotal += *size;
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Checked between files; a file already running stops through the same flag in its
        // RunControl.
        if (cancel != nullptr && cancel->load()) {
            batch.cancelled = true;
            break;
        }
        state.file = i;
        const std::uint64_t before = state.bytesDone;
        RunControl control;
        control.cancel = cancel;
        if (progress) {
            progress(state);
            // Per-file byte counts are offset by the bytes of earlier files; the lambda captures
            // this iteration's before and is used only within it.
            control.progress = [&](std::uint64_t bytes) {
                state.bytesDone = before + bytes;
                progress(state);
            };
        }
        const BatchItem& item = items[i];
        const fs::path* trash = target.trash ? &*target.trash : nullptr;
        FileResult r =
            direction == Direction::Encipher
                ? encipherDocument(key, item.path, item.name, target.outputFolder, trash, control)
                : decipherDocument(key, item.path, item.name, target.outputFolder, control);
        // A cancelled file is not added to files and gets no fileDone call.
        if (r.status == FileStatus::Cancelled) {
            batch.cancelled = true;
            break;
        }
        // A file that ended without Done is counted in full, so the next file starts from its end;
        // a Done file was counted through its own progress calls.
        if (auto size = store::fileSize(item.path); size && r.status != FileStatus::Done) {
            state.bytesDone = before + *size;
        }
        if (!r.message.empty()) {
            batch.outcome.add(r.message);
        }
        // Skipped items leave the outcome ok; NotTrashed, Damaged and the other failures do not.
        if (r.status != FileStatus::Done && r.status != FileStatus::Skipped) {
            batch.outcome.ok = false;
        }
        if (fileDone) {
            fileDone(i, r);
        }
        batch.files.push_back(std::move(r));
    }
    const bool encipher = direction == Direction::Encipher;
    // The closing message tells whether the run stopped or completed, and a stopped run is never
    // ok.
    if (batch.cancelled) {
        batch.outcome.ok = false;
        batch.outcome.add(encipher ? crypt_text::kEncryptionStopped
                                   : crypt_text::kDecryptionStopped);
    } else {
        batch.outcome.add(encipher ? crypt_text::kEncryptionComplete
                                   : crypt_text::kDecryptionComplete);
    }
    return batch;
}

std::optional<std::string> openPlain(const fs::path& file) {
    std::error_code ec;
    // The error code is not used; any read failure gives nullopt.
    std::optional<std::string> content = store::readFile(file, ec);
    if (!content) {
        return std::nullopt;
    }
    return noteTextOf(*content);
}

OpenedNote openEnciphered(const DocumentKey& key, const fs::path& file) {
    std::error_code ec;
    std::optional<std::string> content = store::readFile(file, ec);
    if (!content) {
        // A read failure carries no message; a decipher failure names the file.
        return OpenedNote{Outcome::failure(), std::nullopt};
    }
    std::optional<std::string> text = decipherText(key, *content);
    if (!text) {
        return OpenedNote{Outcome::failure(crypt_text::cantDecrypt(nameOf(file))), std::nullopt};
    }
    return OpenedNote{Outcome{}, std::move(text)};
}

Outcome saveEnciphered(const DocumentKey& key, std::string_view note, const fs::path& file) {
    // replaceAtomically is read as returning true on failure.
    if (store::replaceAtomically(file, encipherText(key, note))) {
        return Outcome::failure(crypt_text::cantSave(nameOf(file)));
    }
    return Outcome{};
}

} // namespace quorvel::crypt
