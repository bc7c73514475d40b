#include "cmd/root.h"

int main(int argc, char** argv) {
  cmd::Execute(argc, argv);
  return 0;
}
