#include "platform/qt/qt_platform.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::platform {

// Lays the text out at the block width and hands the printer the next lines that fit a block.
// Only whole lines are drawn: a line cut at a block's edge would also leave its text in a PDF.
class QtTextPrinter : public TextPrinter {
public:
    QtTextPrinter(QtPrinter& printer, std::string_view text, int width)
        : printer_(printer), text_(std::make_shared<Laid>()), width_(width) {
        QTextDocument& document = text_->document;
        // Laid out in the printer's units, so that point sizes come out right on paper.
        document.documentLayout()->setPaintDevice(&printer.printer());
        document.setDocumentMargin(0);
        document.setDefaultFont(QGuiApplication::font());
        QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        document.setPlainText(plain);
        document.setTextWidth(width);
        (void)document.size(); // lays the whole text out
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = layout->position().y() + line.y();
                text_->lines.push_back({block, i, top, top + line.height()});
            }
        }
    }

    bool drawNextBlock(int x, int y, int height) override {
        const auto& lines = text_->lines;
        if (next_ >= lines.size()) {
            return false;
        }
        const size_t first = next_;
        const qreal top = lines[first].top;
        // At least one line, so that a line taller than the block cannot stop the text.
        do {
            ++next_;
        } while (next_ < lines.size() && lines[next_].bottom - top <= height);
        const size_t end = next_;
        printer_.started_ = true;
        printer_.pending_.push_back(
            {x, y, width_, height, [text = text_, first, end, x, y, top](QPainter& painter) {
                 for (size_t i = first; i < end; ++i) {
                     const Line& l = text->lines[i];
                     const QTextLayout* layout = l.block.layout();
                     layout->lineAt(l.index).draw(
                         &painter,
                         QPointF(x + layout->position().x(), y - top + layout->position().y()));
                 }
             }});
        return next_ < lines.size();
    }

private:
    struct Line {
        QTextBlock block;
        int index; // in the block's layout
        qreal top, bottom;
    };
    struct Laid {
        QTextDocument document;
        std::vector<Line> lines;
    };

    QtPrinter& printer_;
    std::shared_ptr<Laid> text_;
    int width_;
    size_t next_ = 0;
};

QtPrinter::QtPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

QtPrinter::~QtPrinter() {
    // A job that never drew anything (the dialogs were cancelled) prints nothing.
    if (started_) {
        finish();
    }
}

int QtPrinter::copies() const {
    return printer_->supportsMultipleCopies() ? 1 : std::max(1, printer_->copyCount());
}

int QtPrinter::firstPage() const {
    const bool range = printer_->printRange() == QPrinter::PageRange && printer_->fromPage() > 0;
    return range ? printer_->fromPage() : 1;
}

int QtPrinter::lastPage() const {
    const bool range = printer_->printRange() == QPrinter::PageRange && printer_->toPage() > 0;
    return range ? printer_->toPage() : kLastPossiblePage;
}

int QtPrinter::width() const {
    return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

int QtPrinter::height() const {
    return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

bool QtPrinter::begin() {
    if (painter_ && painter_->isActive()) {
        return true;
    }
    if (failed_ || finished_) {
        return false;
    }
    // A PDF holds the user's values: it is made owner-only before anything is written to it.
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
        const QByteArray path = QFile::encodeName(printer_->outputFileName());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            failed_ = true;
            return false;
        }
        ::close(fd);
    }
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        failed_ = true;
        return false;
    }
    return true;
}

void QtPrinter::paintPending() {
    for (const Block& b : pending_) {
        painter_->save();
        b.paint(*painter_);
        painter_->restore();
    }
    pending_.clear();
}

void QtPrinter::newPage() {
    started_ = true;
    if (!begin()) {
        return;
    }
    paintPending();
    printer_->newPage();
}

void QtPrinter::clear(int x, int y, int width, int height) {
    const QRect cleared(x, y, width, height);
    std::erase_if(pending_, [&](const Block& b) {
        return cleared.contains(QRect(b.x, b.y, b.width, b.height));
    });
}

std::unique_ptr<TextPrinter> QtPrinter::textPrinter(std::string_view text, int width) {
    return std::make_unique<QtTextPrinter>(*this, text, width);
}

bool QtPrinter::finish() {
    if (finished_) {
        return !failed_;
    }
    if (!begin()) {
        finished_ = true;
        return false;
    }
    paintPending();
    finished_ = true;
    return painter_->end() && !failed_;
}

} // namespace quorvel::platform
