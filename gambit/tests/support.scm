;;; Helpers shared by the Gambit module's tests, which include this file.

;; The thunk's result and what it wrote to the error port. The port is a
;; string port of its own, not with-output-to-string: Gambit 4.9.3's heap is
;; corrupted by thousands of escapes out of with-output-to-string through a
;; dynamic-wind that wrote to its port (docs/gambit.md).
(define (quietly thunk)
  (let* ((port (open-output-string))
         (result (parameterize ((current-error-port port)) (thunk))))
    (cons result (get-output-string port))))
