;;; `format` called by a renderer while another `format` call runs, the same
;;; cases through every face: the C++ library (tests/entry/nested_call_test.cpp)
;;; and the Gambit module (gambit/tests/run.scm). The inner call has its own
;;; output and per-call globals; the outer call's come back when it ends.
;;;
;;; Symbols are rendered by one custom type whose renderer calls `format`:
;;;   up     (format #f "~:@(~a~)" "up")                      -> "UP"
;;;   port   (format p "[~a]" "port") on a fresh string port  -> its text
;;;   out    (format #t "(~a)" "out"), then                   -> "out"
;;;   bad    (format #f "~q"), its error caught               -> "?"
;;;   fail   (format #f "~q"), its error not caught
;;;   args   (format #f "<~a>" "args"), then the control string in format:args
;;;   buffer (format #f "<~a>" "buffer"), then format:output-buffer
;;;   leave  (format #f "<~a>" "leave"), then (format:error-continuation 'left)
;;;   others (format #f "<~a>" name)
;;;
;;; Each row: (destination control (argument ...) result delivered diagnostic).
;;; The destination `port` is a string port; #t is the current output port,
;;; also a string port. `result` is what the call returns, or `error` for the
;;; formatter's error; `delivered` is the text the destination port or the
;;; current output port received; `diagnostic` what the error port received.

(#f "ab~ac" (x) "ab<x>c" "" "")
(#f "~a ~a" (x (y z)) "<x> (<y> <z>)" "" "")
(#f "~{~a~^, ~}" ((x y z)) "<x>, <y>, <z>" "" "")
("d=" "ab~ac" (x) "d=ab<x>c" "" "")
(port "ab~ac" (x) #t "ab<x>c" "")
(#t "ab~ac" (x) #t "ab<x>c" "")
(#f "~(AB ~a CD~)" (up) "ab up cd" "" "")
(#f "ab~ac" (port) "ab[port]c" "" "")
(#f "ab~ac" (out) "aboutc" "(out)" "")
(#t "ab~ac" (out) #t "(out)aboutc" "")
(#f "ab~ac" (bad) "ab?c" ""
 "FORMAT: unknown control character `q', POS: \"~q<--\", ARGS: (#f \"~q\")\n")
(#f "ab~ac" (fail) error ""
 "FORMAT: unknown control character `q', POS: \"~q<--\", ARGS: (#f \"~q\")\n")
(#f "ab~a~q" (x) error ""
 "FORMAT: unknown control character `q', POS: \"ab~a~q<--\", ARGS: (#f \"ab~a~q\" <x>)\n")
(#f "ab~ac" (args) "abab~acc" "" "")
(#f "ab~ac" (buffer) "ababc" "" "")
(port "ab~ac" (leave) left "" "")
