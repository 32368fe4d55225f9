#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

// The About box: picture, name, version, notice line and the update link.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Notice;
    QLabel* Comments;
    QPushButton* OKButton;

    void CommentsClick(QObject* Sender);

    // Where the link leads: the product-update page for this product and version.
    static QUrl ProductUpdateAddress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // No button cancels the box: Escape leaves it open.
    void keyPressEvent(QKeyEvent* event) override;
};

extern TAboutBox* AboutBox;
