#include <QApplication>
#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    return 0;
}
