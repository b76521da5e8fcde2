;;; Escapes in a row: 1,000 calls left through a continuation from a hook,
;;; then a normal call, with the memory of the process unchanged. Run by
;;; ctest like run.scm.

(load (getenv "TILDEFMT_GAMBIT_MODULE" "tildefmt"))

(define failed 0)

(define (check name got expected)
  (if (not (equal? got expected))
      (begin
        (set! failed (+ failed 1))
        (display "FAIL ") (display name) (display ": got ") (write got)
        (display ", expected ") (write expected) (newline))))

(define (quietly thunk)
  (let ((result #f))
    (let ((err (with-output-to-string
                (lambda ()
                  (parameterize ((current-error-port (current-output-port)))
                    (set! result (thunk)))))))
      (cons result err))))

(define (escape-once)
  (call/cc (lambda (k)
             (set! format:abort (lambda () (k 'escaped)))
             (cdr (quietly (lambda () (format #f "~{~a~q~}" '(1 2))))))))
(define (heap) (##gc) (f64vector-ref (##process-statistics) 18))
(escape-once)
(let ((before (heap)))
  (let loop ((i 0) (ok 0))
    (if (< i 1000)
        (loop (+ i 1) (if (eq? (escape-once) 'escaped) (+ ok 1) ok))
        (check "1000 escapes from format:abort" ok 1000)))
  (set! format:abort (vector-ref tf-builtins 5))
  (check "a normal call after the escapes" (format #f "~a items~%" 42) "42 items\n")
  (check "memory unchanged after the escapes (within 1 MB)" (< (- (heap) before) 1e6) #t))

(display (if (= failed 0) "3 passed, 0 failed" "escapes failed")) (newline)
(exit (if (= failed 0) 0 1))
