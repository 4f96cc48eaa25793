#include "app/listchoice.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>

namespace {

// Watches the list's viewport for a press on the current row, which changes no row.
class TSameRowClick : public QObject
{
public:
    TSameRowClick(QListWidget *list, std::function<void(int)> choose)
        : QObject(list), list_(list), choose_(std::move(choose))
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The event type first: while the list is being destroyed its viewport still sends
        // events, and the list is no list any more.
        if (e->type() == QEvent::MouseButtonPress && watched == list_->viewport()) {
            const auto *me = static_cast<const QMouseEvent *>(e);
            QListWidgetItem *item = list_->itemAt(me->position().toPoint());
            if (me->button() == Qt::LeftButton && item && item == list_->currentItem())
                choose_(list_->row(item));
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QListWidget *list_;
    std::function<void(int)> choose_;
};

} // namespace

void OnListChoice(QListWidget *list, std::function<void(int row)> choose)
{
    QObject::connect(list, &QListWidget::currentRowChanged, list, [choose](int row) {
        if (row >= 0)
            choose(row);
    });
    new TSameRowClick(list, std::move(choose));
}
