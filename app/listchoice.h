#pragma once
// Lists whose choice acts on every click, also on the row that is chosen already (the formula
// lists of the selection dialogs: a click on the highlighted formula sets it up again).
#include <functional>

class QListWidget;

// choose(row) runs for every change of the current row (keys, a click on another row, code that
// does not block the list's signals) and for a left click on the row that is current already.
void OnListChoice(QListWidget *list, std::function<void(int row)> choose);
