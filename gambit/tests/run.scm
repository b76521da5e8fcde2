;;; Tests of the Gambit module, run by ctest from the directory holding
;;; tildefmt.o1 (or with TILDEFMT_GAMBIT_MODULE naming it): gsi run.scm. Prints "N passed, M failed" and exits with 1 on
;;; a failure.

(load (getenv "TILDEFMT_GAMBIT_MODULE" "tildefmt"))

(define passed 0)
(define failed 0)

(define verbose (getenv "TILDEFMT_TEST_VERBOSE" #f))

(define (check name got expected)
  (if verbose (begin (display name) (newline) (force-output)))
  (if (equal? got expected)
      (set! passed (+ passed 1))
      (begin
        (set! failed (+ failed 1))
        (display "FAIL ") (display name) (display ": got ") (write got)
        (display ", expected ") (write expected) (newline)
        (force-output))))

;; What the thunk raises: the error message and its irritants, or the value.
(define (outcome thunk)
  (call/cc
   (lambda (k)
     (with-exception-handler
      (lambda (e)
        (k (if (error-exception? e)
               (cons (error-exception-message e) (error-exception-parameters e))
               (list 'raised e))))
      thunk))))

;; `quietly'; include finds it next to this file, whatever the directory.
(include "support.scm")

;;; Every directive, through (format #f control args ...).
(define directive-table
  `(("~a items~%" (42) "42 items\n")
    ("~10a|~8d|~5,'0x~%" ("name" 1234567 255) "name      | 1234567|000ff\n")
    ("~s ~s ~s" ("a\"b" #\a (1 "x")) "\"a\\\"b\" #\\a (1 \"x\")")
    ("~5@a|~-2a|~:a" ("abc" "abc" ,car) "  abc|a>|\"#<procedure>\"")
    ("~c~@c~:c" (#\a #\space #\b) "a#\\spaceb")
    ("~d ~:d ~@d ~b ~o ~x ~@x" (12 1234567 10 5 8 255 255) "12 1,234,567 #d10 101 10 ff #xff")
    ("~16r ~2,8,'0r" (255 5) "ff 00000101")
    ("~a ~a ~a" (,(expt 2 100) ,(- (expt 3 50)) -7/3)
     "1267650600228229401496703205376 -717897987691852588770249 -7/3")
    ("~a" (2.5) "2.5")
    ("~a ~a" (1e21 -0.125) "1e21 -.125")
    ("~d item~:p, ~d stor~:@p" (1 2) "1 item, 2 stories")
    ("a~%b~&c~_d~~e~|f" () ,(string-append "a\nb\nc d~e" (string (integer->char 12)) "f"))
    ("x~tz" () ,(string #\x (integer->char 9) #\z))
    ("a~\n   b" () "ab")
    ("~[zero~;one~:;many~]" (1) "one")
    ("~:[no~;yes~] ~@[~a~]" (#t 5) "yes 5")
    ("~{~a~^, ~}" ((1 2 3)) "1, 2, 3")
    ("~:{~a=~a~^;~}" (((a 1) (b 2))) "a=1b=2")
    ("~@{~a~}" (1 2 3) "123")
    ("~? ~a" ("<~a>" (1) 2) "<1> 2")
    ("~@? ~a" ("<~a>" 1 2) "<1> 2")
    ("~(HeLLo ~a~)" ("WORLD") "hello world")
    ("~:(~a~)" ("hello world") "Hello World")
    ("~@(~a~)" ("hello WORLD") "Hello world")
    ("~:@(hello~)" () "HELLO")
    ("~*~a ~:*~a" (1 2) "2 2")
    ("~a ~a ~a" (() #t #f) "() #t #f")
    ("~a ~s" (#(1 (2 3)) sym) "#(1 (2 3)) sym")
    ("~a" ((1 . 2)) "(1 . 2)")
    ("~a" ((1 2 . 3)) "(1 . (2 . 3))")
    ("~a ~a" (foo: ,(void)) "#<unspecified> #<unspecified>")
    ("~a ~:a" (,(read (open-input-string "")) ,(read (open-input-string ""))) "#<eof-object> \"#<eof-object>\"")
    ("h\xe9;llo ~a" ("\x3bb;") "h\xe9;llo \x3bb;")))

(for-each
 (lambda (row)
   (let ((control (car row)) (args (cadr row)) (expected (caddr row)))
     (check control (outcome (lambda () (apply format #f control args))) expected)))
 directive-table)

;;; Results of many sizes one after another, each a string of its own: short
;;; ones, ones longer than the last by far, and back, in one and four bytes a
;;; character. All are compared once every call is made, so a string shared
;;; between calls or cut at the wrong length shows.
(let* ((lengths '(0 1 7 8 9 15 16 17 23 24 25 40 41 88 120 200 247 248 249 256 300 1000 3 500 0 9 9))
       (texts (map (lambda (n) (make-string n #\x)) lengths))
       (run (lambda (control)
              (map (lambda (t) (format #f control t)) texts)))
       (plain (run "<~a>"))
       (wide (run "\x3bb;~a\x3bb;")))
  (check "results of many sizes"
         (list plain wide)
         (list (map (lambda (t) (string-append "<" t ">")) texts)
               (map (lambda (t) (string-append "\x3bb;" t "\x3bb;")) texts)))
  (string-set! (car plain) 0 #\!)
  (check "a result changed leaves the next call's alone" (format #f "<~a>" "") "<>"))

;;; Destinations and ports.
(check "string destination" (let* ((d "x=") (r (format d "abc"))) (list r d)) '("x=abc" "x="))
(check "#t under with-output-to-string"
       (let ((r #f)) (list (with-output-to-string (lambda () (set! r (format #t "abc ~a" 1)))) r))
       '("abc 1" #t))
(check "port destination"
       (let ((p (open-output-string))) (list (format p "~s" "q") (get-output-string p)))
       '(#t "\"q\""))
(check "~y writes to the current output port at once, before the buffered output"
       (with-output-to-string (lambda () (format #t "a~yb" '(1 2))))
       "(1 2)\nab")
(check "ports print by direction"
       (format #f "~a ~a" (current-output-port) (open-input-string "x"))
       "#<output-port> #<input-port>")
(check "~! forces output on the port"
       (let* ((forced '()) (p (open-output-string)))
         (set! format:force-output (lambda (port) (set! forced (cons (eq? port p) forced))))
         (format p "abc~!")
         (format p "def")
         (set! format:force-output (vector-ref tf-builtins 4))
         (list (get-output-string p) forced))
       '("abcdef" (#t)))

;;; Errors: a Gambit error with the host message and the formatter's message
;;; as irritant; the diagnostic on the current error port at that moment.
(check "unknown directive"
       (quietly (lambda () (outcome (lambda () (format #f "~a ~q" 1)))))
       (cons '("format: error in argument parsing" "unknown control character `q', POS: \"~a ~q<--\"")
             "FORMAT: unknown control character `q', POS: \"~a ~q<--\", ARGS: (#f \"~a ~q\" 1)\n"))
(check "superfluous argument"
       (quietly (lambda () (outcome (lambda () (format #f "~a" 1 2)))))
       (cons '("format: error in argument parsing" "1 superfluous argument")
             "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n"))
(check "illegal destination"
       (car (quietly (lambda () (outcome (lambda () (format 'x "abc"))))))
       '("format: error in argument parsing" "illegal destination `x'"))
(check "not enough arguments"
       (car (quietly (lambda () (outcome (lambda () (format #f)))))) 
       '("format: error in argument parsing" "not enough arguments"))
(check "a handler that returns makes the call return #f"
       (car (quietly (lambda () (with-exception-handler (lambda (e) 'ignored) (lambda () (format #f "~q"))))))
       #f)
(check "format:abort that returns: the call returns #f, nothing is written"
       (let ((p (open-output-string)))
         (set! format:abort (lambda () 'returned))
         (let ((r (car (quietly (lambda () (format p "abc~q"))))))
           (set! format:abort (vector-ref tf-builtins 5))
           (list r (get-output-string p))))
       '(#f ""))
(check "circular argument" (car (outcome (lambda () (let ((l (list 1 2))) (set-cdr! (cdr l) l) (format #f "~a" l)))))
       "format: a circular list cannot be formatted")

;;; Globals: Gambit owns them.
(check "load-time values"
       (list format:version format:scheme-system format:custom-types (vector-length format:ascii-non-printable-charnames)
             (vector-ref format:ascii-non-printable-charnames 10) (length format:parameter-characters)
             (eq? format format:format) (char->integer format:tab) (char->integer format:form-feed))
       '("2.2" gambit () 33 "nl" 15 #t 9 12))
(check "set! format:tab" (begin (set! format:tab #\space) (let ((r (format #f "a~tb"))) (set! format:tab (integer->char 9)) r))
       "a b")
(check "a charnames vector assigned is read at the next call; changed in place, once assigned again"
       (let* ((saved format:ascii-non-printable-charnames)
              (mine (vector-copy saved)))
         (vector-set! mine 0 "NUL")
         (set! format:ascii-non-printable-charnames mine)
         (let ((assigned (format #f "~s" (integer->char 0))))
           (vector-set! mine 0 "Nul")
           (let ((in-place (format #f "~s" (integer->char 0))))
             (set! format:ascii-non-printable-charnames (vector-copy mine))
             (let ((again (format #f "~s" (integer->char 0))))
               (set! format:ascii-non-printable-charnames saved)
               (list assigned in-place again (format #f "~s" (integer->char 0)))))))
       '("#\\NUL" "#\\NUL" "#\\Nul" "#\\nul"))
(check "per-call globals after a call"
       (let ((r (format #f "ab~(c~)" )))
         (list (eq? r format:output-buffer) format:destination format:case-conversion))
       '(#t #f #f))
(check "format:out-str from outside a call appends to format:output-buffer"
       (begin (set! format:output-buffer "x") (set! format:case-conversion #f) (format:out-str "yz") format:output-buffer)
       "xyz")
(check "the output buffer seen from a hook"
       (let ((seen #f))
         (set! format:custom-types (list (cons symbol? (lambda (s) (set! seen format:output-buffer) "S"))))
         (let ((r (format #f "ab~a" 'x)))
           (set! format:custom-types '())
           (list r seen)))
       '("abS" "ab"))
(check "format:out-str rebound"
       (let ((saved format:out-str))
         (set! format:out-str (lambda (s) (saved (string-upcase s))))
         (let ((r (format #f "ab~a" "cd")))
           (set! format:out-str saved)
           r))
       "ABCD")

;;; Identity: the formatter hands back the Gambit objects it was given.
(define-record-type point (make-point x y) point? (x point-x) (y point-y))
(let* ((s "abc") (p (make-point 1 2)) (l (list 1 2)) (seen '()))
  (check "obj->string returns its string" (eq? (obj->string s) s) #t)
  (set! format:custom-types
        (list (cons (lambda (x) (set! seen (cons x seen)) (point? x))
                    (lambda (x) (format #f "<point ~a ~a>" (point-x x) (point-y x))))))
  (check "records through custom types" (format #f "~a ~a" p l) "<point 1 2> (1 2)")
  (check "the predicate saw the very objects" (list (memq p seen) (memq l seen)) (list (memq p seen) (memq l seen)))
  (check "identity kept" (and (memq p seen) (memq l seen) #t) #t)
  (set! format:custom-types '())
  (check "a record of no listed type" (format #f "~a ~:a" p p) "#<unspecified> \"#<unspecified>\"")
  (check "format:args holds the very arguments"
         (begin (format #f "~a" s) (and (eq? (caddr format:args) s) (eq? (cadr format:args) (cadr format:args))))
         #t))
(check "exact values" (format #f "~a ~a" 0.5 (/ (expt 2 70) 3)) ".5 1180591620717411303424/3")
(check "flonums exact to the bit" (string->number (format #f "~a" 0.30000000000000004)) 0.30000000000000004)

;;; Hooks and escapes.
(check "format:pp rebound" (with-output-to-string (lambda () (set! format:pp (lambda (x) (display "PP"))) (format #t "~y" 1)))
       "PP")
(set! format:pp (vector-ref tf-builtins 1))
(check "an exception raised in a hook comes out as the same object"
       (let ((obj (list 'mine)))
         (set! format:custom-types (list (cons symbol? (lambda (s) (raise obj)))))
         (let ((r (outcome (lambda () (format #f "~a" 'x)))))
           (set! format:custom-types '())
           (eq? (cadr r) obj)))
       #t)
(check "a handler runs inside the hook, and returns into it"
       (begin
         (set! format:custom-types (list (cons symbol? (lambda (s) (string-append "<" (raise-continuable s) ">")))))
         (let ((r (with-exception-handler (lambda (e) "handled") (lambda () (format #f "~a!" 'x)))))
           (set! format:custom-types '())
           r))
       "<handled>!")
(check "the error continuation from a hook"
       (begin
         (set! format:custom-types (list (cons symbol? (lambda (s) (format:error-continuation 'early)))))
         (let ((r (format #f "a~ab" 'x)))
           (set! format:custom-types '())
           r))
       'early)
(check "returning again into a call that has finished is an error"
       (let ((saved #f) (n 0))
         (set! format:custom-types (list (cons symbol? (lambda (s) (call/cc (lambda (k) (set! saved k) "s"))))))
         (let ((r (outcome (lambda () (format #f "~a" 'x)))))
           (set! format:custom-types '())
           (set! n (+ n 1))
           (if (= n 1)
               (car (outcome (lambda () (saved "again"))))
               r)))
       '("format: a Scheme procedure returned into a format call that has gone on"))
(check "re-entering a call that was left is an error"
       (let ((saved #f) (n 0))
         (set! format:custom-types
               (list (cons symbol? (lambda (s) (call/cc (lambda (k) (set! saved k) (raise 'leave)))))))
         (let ((r (outcome (lambda () (format #f "~a" 'x)))))
           (set! format:custom-types '())
           (set! n (+ n 1))
           (if (= n 1)
               (outcome (lambda () (saved "again")))
               r)))
       '("format: a continuation re-entered a format call that was left"))
(check "format called from a renderer"
       (begin
         (set! format:custom-types (list (cons symbol? (lambda (s) (format #f "<~a>" (symbol->string s))))))
         (let ((r (format #f "~a ~a" 'x '(y z))))
           (set! format:custom-types '())
           r))
       "<x> (<y> <z>)")

;;; `format` called by a renderer while another call runs: the cases shared
;;; with the C++ library's tests, and the renderer they describe.
(define left-once #f)
(define (render-through-format s)
  (let ((name (symbol->string s)))
    (cond ((string=? name "up") (format #f "~:@(~a~)" name))
          ((string=? name "port") (let ((p (open-output-string))) (format p "[~a]" name) (get-output-string p)))
          ((string=? name "out") (format #t "(~a)" name) name)
          ((string=? name "bad")
           (call/cc (lambda (k) (with-exception-handler (lambda (e) (k "?")) (lambda () (format #f "~q"))))))
          ((string=? name "fail") (format #f "~q"))
          (else
           (let ((inner (format #f "<~a>" name)))
             (cond ((string=? name "args") (cadr format:args))
                   ((string=? name "buffer") format:output-buffer)
                   ;; Once only: a continuation of the finished inner call
                   ;; would bring control back here, again and again.
                   ((string=? name "leave")
                    (if left-once "again" (begin (set! left-once #t) (format:error-continuation 'left))))
                   (else inner)))))))
(for-each
 (lambda (row)
   (let ((destination (car row)) (port (open-output-string)) (out (open-output-string)) (err (open-output-string)))
     (set! format:custom-types (list (cons symbol? render-through-format)))
     (set! left-once #f)
     (let ((result
            (parameterize ((current-output-port out) (current-error-port err))
              (call/cc
               (lambda (k)
                 (with-exception-handler
                  (lambda (e)
                    (k (if (and (error-exception? e)
                                (equal? (error-exception-message e) "format: error in argument parsing"))
                           'error
                           (list 'raised e))))
                  (lambda () (apply format (if (symbol? destination) port destination) (cadr row) (caddr row)))))))))
       (set! format:custom-types '())
       (check (list "nested call" destination (cadr row) (caddr row))
              (list result (string-append (get-output-string port) (get-output-string out)) (get-output-string err))
              (cdddr row)))))
 (call-with-input-file (string-append (getenv "TILDEFMT_SOURCE_DIR") "/tests/data/nested_calls.scm") read-all))

;;; Threads: one Runtime per Gambit thread.
(let* ((results (make-vector 8 #f))
       (threads
        (map (lambda (i)
               (make-thread
                (lambda ()
                  (let loop ((j 0) (ok #t))
                    (if (< j 200)
                        (begin
                          (if (= 0 (modulo j 50)) (thread-yield!))
                          (loop (+ j 1) (and ok (equal? (format #f "~a-~a" i j) (string-append (number->string i) "-" (number->string j))))))
                        (vector-set! results i ok))))))
             '(0 1 2 3 4 5 6 7))))
  (for-each thread-start! threads)
  (for-each thread-join! threads)
  (check "threads calling format at once" (vector->list results) '(#t #t #t #t #t #t #t #t)))
(check "a thread switch inside a hook"
       (let ((other #f))
         (set! format:custom-types
               (list (cons symbol? (lambda (s)
                                     (let ((t (make-thread (lambda () (format #f "in ~a" 1)))))
                                       (thread-start! t)
                                       (set! other (thread-join! t))
                                       "S")))))
         (let ((r (format #f "~a ~a" 'x 2)))
           (set! format:custom-types '())
           (list r other)))
       '("S 2" "in 1"))

(display passed) (display " passed, ") (display failed) (display " failed") (newline)
(exit (if (= failed 0) 0 1))
