/*
 * Centres the picture of a plain label subclass.
 */
#include "app/nvimage.h"

TnvImage::TnvImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}
