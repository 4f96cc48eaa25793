#pragma once
// TnvImage: the image control of the file browser's preview. It adds nothing to a picture
// label but its own class, so the browser's preview can be told apart from other images.
#include <QLabel>

class TnvImage : public QLabel
{
    Q_OBJECT
public:
    explicit TnvImage(QWidget *parent = nullptr);
};
