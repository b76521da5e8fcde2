;;; Escapes in a row: 1,000 calls left through a continuation from a hook,
;;; then a normal call, with the heap of the process unchanged, twice (from
;;; format:abort and from a renderer). Run by ctest like run.scm.

(load (getenv "TILDEFMT_GAMBIT_MODULE" "tildefmt"))

(define failed 0)

(define (check name got expected)
  (if (not (equal? got expected))
      (begin
        (set! failed (+ failed 1))
        (display "FAIL ") (display name) (display ": got ") (write got)
        (display ", expected ") (write expected) (newline))))

;; `quietly'; include finds it next to this file, whatever the directory.
(include "support.scm")

(define (escape-once)
  (call/cc (lambda (k)
             (set! format:abort (lambda () (k 'escaped)))
             (cdr (quietly (lambda () (format #f "~{~a~q~}" '(1 2))))))))
;; Gambit's live heap after a collection, in bytes (element 17 of
;; ##process-statistics). The resident size of the process is no measure:
;; Gambit keeps a heap sized to the rate of allocation.
(define (heap)
  (##gc)
  (f64vector-ref (##process-statistics) 17))
(define (report what before)
  (display what) (display ": live heap ") (display before) (display " bytes before, ")
  (display (heap)) (display " after") (newline))
(escape-once)
(let ((before (heap)))
  (let loop ((i 0) (ok 0))
    (if (< i (string->number (getenv "ESCAPES" "1000")))
        (loop (+ i 1) (if (eq? (escape-once) 'escaped) (+ ok 1) ok))
        (check "1000 escapes from format:abort" ok 1000)))
  (set! format:abort (vector-ref tf-builtins 5))
  (check "a normal call after the escapes" (format #f "~a items~%" 42) "42 items\n")
  (report "escapes from format:abort" before)
  (check "memory unchanged after the escapes (within 1 MB)" (< (- (heap) before) 1e6) #t))


;; Escapes from a renderer, in the middle of a nested iteration: the fiber is
;; left with the interpreter several levels deep.
(define (leave-renderer)
  (call/cc (lambda (k)
             (set! format:custom-types (list (cons symbol? (lambda (s) (k 'left)))))
             (format #f "~{~{~a~}~}" '((1 2) (3 x))))))
(leave-renderer)
(let ((before (heap)))
  (let loop ((i 0) (ok 0))
    (if (< i (string->number (getenv "ESCAPES" "1000")))
        (loop (+ i 1) (if (eq? (leave-renderer) 'left) (+ ok 1) ok))
        (check "1000 escapes from a renderer" ok 1000)))
  (set! format:custom-types '())
  (check "a normal call after the renderer escapes" (format #f "~{~{~a~}~}" '((1 2) (3 4))) "1234")
  (report "escapes from a renderer" before)
  (check "memory unchanged after the renderer escapes (within 1 MB)" (< (- (heap) before) 1e6) #t))

(display (if (= failed 0) "6 passed, 0 failed" "escapes failed")) (newline)
(exit (if (= failed 0) 0 1))
