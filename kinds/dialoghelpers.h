#pragma once
// What the kinds' modal dialogs (quaternion and orbit selection with their pages, IFS
// constructor and builder) share.
#include "app/modaldialogs.h"

#include <QString>

// A control's hint from its UTF-8 text, "\r\n" line breaks made "\n".
QString DialogHint(const char *text);
