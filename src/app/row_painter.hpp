#pragma once
// How the program's lists paint their rows: rows 0, 2, 4, ... on a pale blue stripe, the
// selected rows in strong blue with white text, every other text in black.

#include <QStyledItemDelegate>

namespace quorvel::app {

class RowPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace quorvel::app
