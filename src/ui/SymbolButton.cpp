/*
 * Draws a push button entirely by itself. Painting, the text shown, and spinner placement all go
 * through layoutRow, which lays out one row of a lead (symbol or spinner) and the label inside the
 * padded rect, eliding the text to the room left. Each setter stores its value, then asks for
 * whatever that value affects: a new size hint, a repaint or a spinner move. The spinner is a
 * child widget made on the first busy state and afterwards only shown or hidden. The bezel, focus
 * ring and content colour are chosen at paint time from the style and the enabled, hover and
 * pressed state.
 */
#include "ui/SymbolButton.h"

#include "ui/Palette.h"
#include "ui/ProgressSpinner.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlap {

namespace {

// Shared by the bezel and the normal focus ring; the prominent focus ring, inset by 3, uses this
// minus 2 to follow the smaller box.
constexpr double kCornerRadius = 6;
// Alpha applied to the content, and to a prominent fill, while the button is disabled.
constexpr double kDisabledOpacity = 0.4;

} // namespace

// Prominent buttons draw content in opaque white on their tint, and the other styles use white at
// 0.88 alpha; the tint starts as the palette accent.
SymbolButton::SymbolButton(Style style, QWidget* parent)
    : QAbstractButton(parent), m_style(style),
      m_contentColor(style == Style::prominent ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.88f)),
      m_tint(Palette::accent())
{
    // Makes the widget repaint on hover enter and leave, so the underMouse test in paintBezel
    // takes effect.
    setAttribute(Qt::WA_Hover);
    // Reached by Tab only, not by a click, so clicking leaves no focus ring drawn.
    setFocusPolicy(Qt::TabFocus);
    // Height stays at the size hint; width may stretch, or shrink down to minimumSizeHint, where
    // the text is elided.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Plain buttons have no bezel, so they drop the 10-point side padding and keep 1 point above
    // and below.
    if (style == Style::plain)
        m_padding = {0, 1, 0, 1};
}

void SymbolButton::setLabel(const QString& text)
{
    m_label = text;
    // The label doubles as the accessible name; new text changes the width hint and, under centre
    // or right alignment, where the lead sits, so the spinner is moved too.
    setAccessibleName(text);
    updateGeometry();
    placeSpinner();
    update();
}

void SymbolButton::setSymbol(std::optional<SymbolImages::Symbol> symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void SymbolButton::setBusy(bool busy)
{
    // An unchanged state returns at once, so repeated calls cause no new layout or repaint.
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The spinner is made once, on the first busy state, as a child of the button, and mouse
    // events pass through it to the button; after that it is only shown or hidden.
    if (busy && !m_spinner) {
        m_spinner = new ProgressSpinner(this);
        m_spinner->setFixedSize(ProgressSpinner::kSmallSide, ProgressSpinner::kSmallSide);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_spinner) {
        // A newly made spinner takes the current content colour here.
        m_spinner->setColor(m_contentColor);
        m_spinner->setVisible(busy);
    }
    // Busy swaps the lead between the symbol's size and the spinner's square, so both the hint and
    // the spinner position change.
    updateGeometry();
    placeSpinner();
    update();
}

void SymbolButton::setLabelFont(const QFont& font)
{
    // layoutRow, sizeHint and leadSize all measure with the widget font, so the size hint is
    // redone.
    setFont(font);
    updateGeometry();
    update();
}

void SymbolButton::setContentColor(const QColor& color)
{
    m_contentColor = color;
    // The spinner is recoloured along with the text so both match.
    if (m_spinner)
        m_spinner->setColor(color);
    update();
}

void SymbolButton::setTint(const QColor& color)
{
    m_tint = color;
    update();
}

void SymbolButton::setSpacing(double spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void SymbolButton::setPadding(const QMarginsF& padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void SymbolButton::setElideMode(Qt::TextElideMode mode)
{
    // Only the drawn text changes; the size hint always measures the full label.
    m_elideMode = mode;
    update();
}

void SymbolButton::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment moves the lead within the inner rect, so the spinner follows it.
    placeSpinner();
    update();
}

QSizeF SymbolButton::leadSize() const
{
    // While busy, the spinner's square replaces the symbol even when one is set; with neither, the
    // lead is 0 by 0, which also drops the gap.
    if (m_busy)
        return {double(ProgressSpinner::kSmallSide), double(ProgressSpinner::kSmallSide)};
    // The symbol is sized from the font's pixel size, so it scales with the label font.
    if (m_symbol)
        return m_symbol->size(QFontInfo(font()).pixelSize());
    return {0, 0};
}

// Computed afresh at the current width, so it always matches what paintEvent draws.
QString SymbolButton::shownText() const { return layoutRow().text; }

SymbolButton::Row SymbolButton::layoutRow() const
{
    const QFontMetricsF metrics(font());
    const QSizeF lead = leadSize();
    // The gap counts only when there is both a lead and text.
    const double gap = lead.width() > 0 && !m_label.isEmpty() ? m_spacing : 0;
    const QRectF inner = QRectF(rect()).marginsRemoved(m_padding);
    // Clamped at zero, so a button narrower than its lead elides the text to nothing rather than
    // to a negative width.
    const double textRoom = std::max(0.0, inner.width() - lead.width() - gap);
    Row row;
    // Example: inner width 100, a lead 16 wide and spacing 6 leave textRoom 78; a label 120 wide
    // is elided to fit 78, and a label 70 wide is kept whole.
    row.text =
        metrics.horizontalAdvance(m_label) <= textRoom ? m_label : metrics.elidedText(m_label, m_elideMode, textRoom);
    const double width = lead.width() + gap + metrics.horizontalAdvance(row.text);
    double x = inner.left();
    // Centre is tested first, so it wins when both flags are set; any other alignment keeps the
    // row at the inner left edge.
    if (m_alignment & Qt::AlignHCenter)
        x += (inner.width() - width) / 2;
    else if (m_alignment & Qt::AlignRight)
        x += inner.width() - width;
    // The lead is centred vertically on the inner rect.
    const double centreY = inner.center().y();
    row.lead = QRectF(QPointF(x, centreY - lead.height() / 2), lead);
    // Text centred on its cap height plus descent, as labels are set.
    row.baseline = QPointF(x + lead.width() + gap, centreY + (metrics.ascent() - metrics.descent()) / 2);
    return row;
}

void SymbolButton::placeSpinner()
{
    // Nothing to place without a spinner or while not busy; setBusy calls this again after turning
    // busy on.
    if (!m_spinner || !m_busy)
        return;
    const QRectF lead = layoutRow().lead;
    // Rounded to whole pixels because child widgets are placed in integer coordinates.
    m_spinner->move(int(std::round(lead.left())), int(std::round(lead.top())));
}

QSize SymbolButton::sizeHint() const
{
    // Uses the full, unelided label. Example: padding 10/4, a 16 by 16 lead, spacing 6, a label 60
    // wide and line height 17 give 16+6+60+20 = 102 wide and max(16,17)+8 = 25 high.
    const QFontMetricsF metrics(font());
    const QSizeF lead = leadSize();
    const double gap = lead.width() > 0 && !m_label.isEmpty() ? m_spacing : 0;
    const double width = lead.width() + gap + metrics.horizontalAdvance(m_label) + m_padding.left() + m_padding.right();
    const double height = std::max(lead.height(), metrics.height()) + m_padding.top() + m_padding.bottom();
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize SymbolButton::minimumSizeHint() const
{
    // Any width down to the symbol: the text shortens.
    const QSize hint = sizeHint();
    // The width covers only the lead and side padding, so a layout may squeeze the text out
    // entirely; the height stays the full hint height.
    const double lead = leadSize().width() + m_padding.left() + m_padding.right();
    return {int(std::ceil(lead)), hint.height()};
}

void SymbolButton::paintBezel(QPainter& painter) const
{
    // Inset by half a point so the 1-point stroke falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
    const bool enabled = isEnabled();
    // A disabled button ignores hover, so it never lights up.
    const bool hover = enabled && underMouse();
    switch (m_style) {
    case Style::bordered: {
        // Fill alpha rises from disabled through normal and hover to pressed; pressed is tested
        // before hover.
        const double fillOpacity = !enabled ? 0.05 : isDown() ? 0.2 : hover ? 0.14 : 0.1;
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, float(fillOpacity)));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, enabled ? 0.1f : 0.05f), 1));
        painter.drawPath(shape);
        break;
    }
    case Style::prominent: {
        // Pressed darkens the tint and hover lightens it; disabled replaces either one with the
        // plain tint at reduced alpha.
        QColor fill = isDown() ? m_tint.darker(118) : hover ? m_tint.lighter(108) : m_tint;
        if (!enabled)
            fill = Palette::withOpacity(m_tint, kDisabledOpacity);
        painter.fillPath(shape, fill);
        break;
    }
    // Plain buttons draw no bezel, only the focus ring when focused.
    case Style::plain: break;
    }
    // Drawn after the fill so the ring lies on top.
    if (hasFocus())
        paintFocusRing(painter);
}

void SymbolButton::paintFocusRing(QPainter& painter) const
{
    painter.setBrush(Qt::NoBrush);
    if (m_style == Style::prominent) {
        // An accent ring would vanish on the accent fill: a light ring just inside the edge.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), kCornerRadius - 2, kCornerRadius - 2);
        return;
    }
    // The other styles get an accent ring inset by 1 point.
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.8), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBezel(painter);

    QColor content = m_contentColor;
    // Disabled dims the content in every style; pressed dims it only for plain buttons, which have
    // no bezel to show the press.
    if (!isEnabled())
        content = Palette::withOpacity(content, kDisabledOpacity);
    else if (m_style == Style::plain && isDown())
        content = Palette::withOpacity(content, 0.6);

    const Row row = layoutRow();
    // The symbol is skipped while busy, because the spinner child draws in its place, and when the
    // lead rect is empty.
    if (m_symbol && !m_busy && !row.lead.isEmpty())
        m_symbol->paint(painter, row.lead, content);
    painter.setFont(font());
    painter.setPen(content);
    // Drawn at a baseline point rather than in a rect, so the already elided text is neither
    // clipped nor realigned again.
    painter.drawText(row.baseline, row.text);
}

void SymbolButton::keyPressEvent(QKeyEvent* event)
{
    // Enter presses a focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // Held Enter does not repeat clicks; the repeat events are still accepted, so they go no
        // further.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    // Every other key, including Space, keeps the base class behaviour.
    QAbstractButton::keyPressEvent(event);
}

void SymbolButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // Under centre or right alignment the lead moves with the width, so the spinner is placed
    // again after every resize.
    placeSpinner();
}

void SymbolButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A font change alters the text width and the symbol size, so the hint and the spinner
    // position are redone.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        placeSpinner();
    }
}

} // namespace vorlap
