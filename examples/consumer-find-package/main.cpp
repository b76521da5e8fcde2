#include <iostream>
#include <tildefmt/tildefmt.hpp>

int main() {
  tildefmt::Runtime rt;
  std::cout << rt.format("~a + ~a = ~a~%",
                         {tildefmt::integer(1), tildefmt::integer(2), tildefmt::integer(3)});
}
