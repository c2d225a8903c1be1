#pragma once
// The panel the main window shows while a disk image is built: a spinner, the title
// "Building DMG" and the latest progress message, with no buttons; the window feeds it
// messages. After a successful build it says where the image is, with Show in Folder and
// Done, until the user dismisses it.
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorlap {

class ProgressSpinner;
class SymbolButton;

class BuildProgressSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 340;
    static constexpr int kMargin = 28;
    static constexpr int kSpacing = 16;
    static constexpr int kMessageWidth = 260;
    static constexpr int kMessageLines = 2;
    static constexpr int kButtonSpacing = 8;

    explicit BuildProgressSheet(QWidget* parent = nullptr);

    // The latest progress message; none before the first one ("Starting..." shows).
    void setMessage(const std::optional<QString>& message);
    const std::optional<QString>& message() const { return m_message; }

    // The build finished and wrote `imagePath`.
    void showFinished(const QString& imagePath);
    bool isFinished() const { return m_finishedImage.has_value(); }
    SymbolButton* showInFolderButton() const { return m_showInFolder; }
    SymbolButton* doneButton() const { return m_done; }

    // What the sheet shows, for the window and for tests.
    QString title() const;
    QString messageLine() const; // lines joined by "\n"

    // `text` broken at word boundaries into lines at most `width` wide; when it needs
    // more than `maxLines`, the last line is cut short with an ellipsis at its end.
    static QStringList fitLines(const QString& text, const QFont& font, double width, int maxLines);

signals:
    void showInFolderClicked();
    void doneClicked();

private:
    QWidget* makeFinishedButtons();
    void refresh();

    std::optional<QString> m_message;
    std::optional<QString> m_finishedImage;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_buttons = nullptr;
    SymbolButton* m_showInFolder = nullptr;
    SymbolButton* m_done = nullptr;
};

} // namespace vorlap
