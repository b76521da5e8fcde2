/*
 * Formats a symbol and a string through its own Runtime, giving "hello world".
 */
#include <iostream>
#include <tildefmt/tildefmt.hpp>

int main() {
  tildefmt::Runtime rt;
  std::cout << rt.format("~a ~a~%", tildefmt::symbol("hello"), "world");
}
