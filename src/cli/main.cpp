// PLACEHOLDER: the command-line tool.
#include <iostream>
#include "tildefmt/tildefmt.hpp"
int main() { std::cerr << "tildefmt: not yet implemented\n"; return 2; }
