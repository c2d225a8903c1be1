#include "ui/SheetDialog.h"

#include "ui/Palette.h"
#include "ui/WindowShadow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace vorlap {

SheetDialog::SheetDialog(QWidget* content, QWidget* window) : QWidget(window), m_content(content)
{
    Q_ASSERT(window);
    // A child of the window rather than a window of its own: it follows every move of the
    // window on any window system, and never stands between the user and the window's
    // close button (a modal window would).
    m_content->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
    window->installEventFilter(this);
    m_content->installEventFilter(this);
    followWindow();
}

QRect SheetDialog::sheetRect() const
{
    const QSize size = m_content->size();
    return {(width() - size.width()) / 2, 0, size.width(), size.height()};
}

void SheetDialog::present()
{
    // Presented again (with new content) it keeps where the keyboard was before it.
    if (QWidget* focus = parentWidget()->window()->focusWidget(); focus != this && !isAncestorOf(focus))
        m_focusBefore = focus;
    followWindow();
    show();
    raise();
    const QList<QWidget*> focusable = focusableChildren();
    (focusable.isEmpty() ? static_cast<QWidget*>(this) : focusable.last())->setFocus(Qt::OtherFocusReason);
}

void SheetDialog::finish()
{
    m_finishing = true;
    hide();
    m_finishing = false;
    if (m_focusBefore && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

bool SheetDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The window's size covers the dimmed area; the content's size places the panel.
    if (event->type() == QEvent::Resize && (watched == parentWidget() || watched == m_content))
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void SheetDialog::followWindow()
{
    setGeometry(parentWidget()->rect());
    const QRect sheet = sheetRect();
    m_content->move(sheet.topLeft());
    if (m_shadow.isNull() || m_shadow.size() != sheet.size() + QSize(2 * m_shadowMargin, 2 * m_shadowMargin)) {
        QPainterPath shape;
        shape.addRect(QRectF(QPointF(0, 0), sheet.size()));
        const WindowShadow shadow(shape, QColor::fromRgbF(0, 0, 0, 0.6f), kShadowBlur);
        m_shadow = shadow.image();
        m_shadowMargin = shadow.margin();
    }
    update();
}

void SheetDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(kDimOpacity)));
    const QRect sheet = sheetRect();
    // The shadow falls below the panel, as light comes from above.
    painter.drawImage(sheet.topLeft() - QPoint(m_shadowMargin, m_shadowMargin - m_shadowMargin / 3), m_shadow);
    // A hairline on the three free sides; the top edge is joined to the window's.
    painter.setPen(Palette::outline().lighter(130));
    const QRect border = sheet.adjusted(-1, -1, 0, 0);
    painter.drawLine(border.bottomLeft(), border.bottomRight());
    painter.drawLine(border.topLeft(), border.bottomLeft());
    painter.drawLine(border.topRight(), border.bottomRight());
}

void SheetDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys stop here: the window behind takes none while the panel is up.
    event->accept();
    if (event->key() == Qt::Key_Escape && m_dismissable)
        emit dismissed();
}

void SheetDialog::closeEvent(QCloseEvent* event)
{
    if (!m_finishing)
        event->ignore();
}

QList<QWidget*> SheetDialog::focusableChildren() const
{
    QList<QWidget*> focusable;
    for (QWidget* child : m_content->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(m_content) && child->isEnabled())
            focusable << child;
    return focusable;
}

bool SheetDialog::focusNextPrevChild(bool next)
{
    // Tab goes round the panel's own controls and never back into the window.
    const QList<QWidget*> focusable = focusableChildren();
    if (focusable.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = focusable.indexOf(QApplication::focusWidget());
    const qsizetype count = focusable.size();
    const qsizetype following = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    focusable[following]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace vorlap
