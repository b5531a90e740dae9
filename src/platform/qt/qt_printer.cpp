#include "platform/qt/qt_platform.hpp"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

namespace quorvel::platform {

// Lays the text out paragraph by paragraph as the blocks need it (a long text costs no pause
// before the first page), at the block width in the printer's units, and hands the printer the
// next whole lines that fit a block: a line cut at a block's edge would also leave its text in
// a PDF.
class QtTextPrinter : public TextPrinter {
public:
    QtTextPrinter(QtPrinter& printer, std::string_view text, int width)
        : printer_(printer), font_(QGuiApplication::font()), width_(width) {
        QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        paragraphs_ = plain.split(QLatin1Char('\n'));
        // A final line end ends the last line; it does not open another one.
        if (paragraphs_.size() > 1 && paragraphs_.back().isEmpty()) {
            paragraphs_.removeLast();
        }
    }

    bool drawNextBlock(int x, int y, int height) override {
        if (!fill()) {
            return false;
        }
        std::vector<Line> block;
        qreal used = 0;
        // At least one line, so that a line taller than the block cannot stop the text.
        while (fill() && (block.empty() || used + ready_.front().height <= height)) {
            used += ready_.front().height;
            block.push_back(std::move(ready_.front()));
            ready_.pop_front();
        }
        printer_.started_ = true;
        printer_.pending_.push_back(
            {x, y, width_, height, [block = std::move(block), x, y](QPainter& painter) {
                 qreal top = y;
                 for (const Line& l : block) {
                     if (l.layout) {
                         const QTextLine line = l.layout->lineAt(l.index);
                         line.draw(&painter, QPointF(x, top - line.y()));
                     }
                     top += l.height;
                 }
             }});
        return fill();
    }

private:
    struct Line {
        std::shared_ptr<QTextLayout> layout;
        int index;
        qreal height;
    };

    // Lays out the next paragraph when no line is ready; false at the end of the text.
    bool fill() {
        while (ready_.empty() && next_ < paragraphs_.size()) {
            auto layout =
                std::make_shared<QTextLayout>(paragraphs_[next_++], font_, &printer_.printer());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            layout->beginLayout();
            qreal y = 0;
            for (QTextLine line = layout->createLine(); line.isValid();
                 line = layout->createLine()) {
                line.setLineWidth(width_);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout->endLayout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                ready_.push_back({layout, i, layout->lineAt(i).height()});
            }
            if (layout->lineCount() == 0) { // an empty line still takes its height
                ready_.push_back({nullptr, 0, QFontMetricsF(font_, &printer_.printer()).height()});
            }
        }
        return !ready_.empty();
    }

    QtPrinter& printer_;
    QFont font_;
    int width_;
    QStringList paragraphs_;
    qsizetype next_ = 0;
    std::deque<Line> ready_;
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
