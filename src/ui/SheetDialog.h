#pragma once
// A panel attached to the top edge of the main window, as a sheet slides out from under
// the title bar: it has a border and a shadow, the window behind it is dimmed and takes no
// clicks or keys while it is up, and, being part of the window, it moves with it. The
// window stays a window: the user can still move it, and close it (the window decides
// what closing means while a panel is up). Escape closes the panel only when it is
// dismissable; close requests are refused.
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace vorlap {

class SheetDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDimOpacity = 0.45;
    static constexpr double kShadowBlur = 18;

    // `content` becomes the panel's only child and keeps its own size.
    SheetDialog(QWidget* content, QWidget* window);

    QWidget* content() const { return m_content; }
    // Where the panel lies in the window: centred, against the top edge.
    QRect sheetRect() const;

    // Shows the panel over its window and takes the keyboard (returns at once).
    void present();
    // Closes the panel and gives the keyboard back to where it was.
    void finish();
    // Whether Escape closes the panel; it then emits dismissed().
    void setDismissable(bool dismissable) { m_dismissable = dismissable; }
    bool isDismissable() const { return m_dismissable; }

signals:
    // Escape on a dismissable panel.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void followWindow();
    QList<QWidget*> focusableChildren() const;

    QWidget* m_content;
    QImage m_shadow;
    int m_shadowMargin = 0;
    bool m_dismissable = false;
    bool m_finishing = false;
    QPointer<QWidget> m_focusBefore;
};

} // namespace vorlap
