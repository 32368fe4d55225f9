#pragma once

#include <QDialog>

#include "platform/ui/Accessibility.hpp"

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace platform {
class WebLink;
}

// The About box: picture, name, version, notice line and the update link.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // The link opens through `webLink`.
    explicit TAboutBox(platform::WebLink& webLink, QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Notice;
    platform::LinkLabel* Comments;
    QPushButton* OKButton;
    // "Сохранить резервную копию…", also in the main window's context menu;
    // whoever builds the box gives it to the backup action.
    QPushButton* BackupButton;

    void CommentsClick(QObject* Sender);

    // Where the link leads: the product-update page for this product and version.
    static QUrl ProductUpdateAddress();

protected:
    // Every showing starts on "OK", so Enter closes the box at once.
    void showEvent(QShowEvent* event) override;
    // No button cancels the box: Escape leaves it open.
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::WebLink& webLink_;
};
