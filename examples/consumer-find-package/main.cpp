/*
 * Prints "1 + 2 = 3" and a newline without creating a Runtime.
 */
#include <iostream>
#include <tildefmt/tildefmt.hpp>

int main() { tildefmt::print(std::cout, "~a + ~a = ~a~%", 1, 2, 3); }
