// murmelo: the capsule.
#include "shell/capsule_app.h"

int main(int argc, char** argv) { return murmelo::shell::run_capsule_app(argc, argv); }
