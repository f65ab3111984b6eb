// The executable `vorla`: the desktop application on the built-in database, or on the
// database named by --database (see launcher.h and `vorla --help`).
#include "launcher.h"

int main(int argc, char** argv) {
    return vorla::launcher::main(argc, argv);
}
