#include "gui/main/run_window.h"

#include <QApplication>
#include <QLabel>

namespace kaldren {

int run_main_window(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel placeholder("KALDREN");
    placeholder.show();
    return app.exec();
}

}  // namespace kaldren
