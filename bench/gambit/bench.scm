;;; Times tildefmt's `format' from compiled Gambit code against hand-written
;;; string-append code making the same text, side by side in one process.
;;; Build and run with bench/gambit/run.sh.

(declare (standard-bindings) (extended-bindings) (not safe))

(define (time-per-call thunk iterations)
  ;; Median of five runs, in nanoseconds per call.
  (define (one)
    (let ((start (real-time)))
      (let loop ((i 0)) (if (fx< i iterations) (begin (thunk) (loop (fx+ i 1)))))
      (/ (* 1e9 (- (real-time) start)) iterations)))
  (thunk)
  (let loop ((runs (list (one) (one) (one) (one) (one))) (sorted '()))
    (define (insert x l) (if (or (null? l) (< x (car l))) (cons x l) (cons (car l) (insert x (cdr l)))))
    (if (null? runs) (list-ref sorted 2) (loop (cdr runs) (insert (car runs) sorted)))))

(define (pad-right s n) (string-append s (make-string (max 0 (- n (string-length s))) #\space)))
(define (pad-left s n c) (string-append (make-string (max 0 (- n (string-length s))) c) s))

(define (s1-format) (format #f "~a items~%" 42))
(define (s1-baseline) (string-append (number->string 42) " items\n"))

(define (s2-format) (format #f "~10a|~8d|~5,'0x~%" "name" 1234567 255))
(define (s2-baseline)
  (string-append (pad-right "name" 10) "|" (pad-left (number->string 1234567) 8 #\space) "|"
                 (pad-left (number->string 255 16) 5 #\0) "\n"))

(define numbers (let loop ((i 100000) (acc '())) (if (= i 0) acc (loop (- i 1) (cons i acc)))))
(define (join-format) (format #f "~100000{~a~^, ~}" numbers))
(define (join-baseline)
  (call-with-output-string
   (lambda (port)
     (let loop ((l numbers) (first #t))
       (if (pair? l)
           (begin
             (if (not first) (write-string ", " port))
             (write-string (number->string (car l)) port)
             (loop (cdr l) #f)))))))

(define (row name format-thunk baseline-thunk iterations)
  (if (not (equal? (format-thunk) (baseline-thunk)))
      (begin (display name) (display ": the two texts differ") (newline) (exit 1)))
  (let ((f (time-per-call format-thunk iterations))
        (b (time-per-call baseline-thunk iterations)))
    (display name) (display "  format ") (display (round f)) (display " ns, string-append ")
    (display (round b)) (display " ns, ratio ") (display (/ (round (* 100 (/ f b))) 100.)) (newline)))

(row "S1 ~a items~%          " s1-format s1-baseline 1000000)
(row "S2 ~10a|~8d|~5,'0x~%    " s2-format s2-baseline 300000)
(row "join of 10^5 integers   " join-format join-baseline 20)
