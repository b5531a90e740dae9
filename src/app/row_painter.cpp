/*
 * Paints list rows with an even-row stripe and a selection fill. The base delegate then draws the
 * content with the selection and focus states removed, so the style adds no highlight of its own
 * and the text colour set here wins.
 */
#include "app/row_painter.hpp"

#include <QPainter>

namespace quorvel::app {

void RowPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    if (index.row() % 2 == 0) {
        painter->fillRect(option.rect, QColor(232, 235, 255));
    }
    if (selected) {
        painter->fillRect(option.rect, QColor(66, 82, 255));
    }
    QStyleOptionViewItem plain(option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QColor text = selected ? QColor(Qt::white) : QColor(Qt::black);
    plain.palette.setColor(QPalette::Text, text);
    plain.palette.setColor(QPalette::HighlightedText, text);
    QStyledItemDelegate::paint(painter, plain, index);
}

} // namespace quorvel::app
