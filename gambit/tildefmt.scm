;;; tildefmt as a Gambit module: (load "tildefmt") defines `format', the
;;; formatter's helpers and its `format:' globals as Gambit globals. The
;;; formatter itself is the C++ library; this file binds the globals, moves
;;; values between Gambit and C++, and drives the calls that reach Scheme
;;; procedures (see docs/gambit.md for the design).

(declare (standard-bindings) (extended-bindings) (not safe)
         ;; Loading rebinds these four: calls to them must go through the globals.
         (not standard-bindings string-upcase string-downcase))

(c-declare #<<END_OF_C
#include <stdlib.h>
#include <string.h>
#include "bridge.h"

#define TF_MAX_DEPTH 100000

static ___SCMOBJ tf_release_bridge(void* p) {
  tf_bridge_free((tf_bridge*)p);
  return ___FIX(___NO_ERR);
}

static uint32_t* tf_chars = 0;
static size_t tf_chars_size = 0;

static const uint32_t* tf_string_chars(___SCMOBJ s, size_t n) {
#if ___CS == 4
  (void)n;
  return (const uint32_t*)___BODY_AS(s, ___tSUBTYPED);
#else
  size_t i;
  if (n > tf_chars_size) {
    uint32_t* grown = (uint32_t*)realloc(tf_chars, n * sizeof(uint32_t));
    if (grown == 0) return 0;
    tf_chars = grown;
    tf_chars_size = n;
  }
  for (i = 0; i < n; ++i) tf_chars[i] = ___INT(___STRINGREF(s, ___FIX(i)));
  return tf_chars;
#endif
}

/* The pairs of the list being walked, as a stack shared by nested walks. */
static ___SCMOBJ* tf_spine = 0;
static size_t tf_spine_size = 0;

/* Whether the import kept an object in the call zone's roots. */
static int tf_kept = 0;

static int32_t tf_keep(tf_bridge* b, int32_t id, ___SCMOBJ x, ___SCMOBJ roots) {
  long index = id >= 0 ? (long)id : -(long)id - 1;
  if (id < 0) tf_kept = 1;
  if (index < ___INT(___VECTORLENGTH(roots))) {
    ___VECTORSET(roots, ___FIX(index), x)
  } else {
    tf_import_failed(b, TF_IMPORT_ROOTS, (size_t)index + 1);
  }
  return id;
}

static int32_t tf_walk(tf_bridge* b, ___SCMOBJ x, ___SCMOBJ roots, ___SCMOBJ builtins,
                       ___SCMOBJ port_type, int depth, int top);

static int32_t tf_walk_list(tf_bridge* b, ___SCMOBJ x, ___SCMOBJ roots, ___SCMOBJ builtins,
                            ___SCMOBJ port_type, int depth, int top) {
  size_t base = 0, n = 0, i;
  ___SCMOBJ p = x, slow = x;
  int32_t id;
  int keep = tf_records_identity(b);
  /* find where the walks below us left the stack */
  static size_t tf_spine_top = 0;
  base = tf_spine_top;
  while (___PAIRP(p)) {
    if (base + n >= tf_spine_size) {
      size_t size = tf_spine_size == 0 ? 1024 : tf_spine_size * 2;
      ___SCMOBJ* grown = (___SCMOBJ*)realloc(tf_spine, size * sizeof(___SCMOBJ));
      if (grown == 0) { tf_import_failed(b, TF_IMPORT_TOO_DEEP, 0); return tf_in_constant(b, TF_FALSE); }
      tf_spine = grown;
      tf_spine_size = size;
    }
    tf_spine[base + n++] = p;
    p = ___CDR(p);
    if ((n & 1) == 0) slow = ___CDR(slow);
    if (p == slow && ___PAIRP(p)) { tf_import_failed(b, TF_IMPORT_CIRCULAR, 0); return tf_in_constant(b, TF_FALSE); }
  }
  tf_spine_top = base + n;
  id = tf_walk(b, p, roots, builtins, port_type, depth + 1, 0);
  for (i = n; i-- > 0;) {
    ___SCMOBJ pair = tf_spine[base + i];
    int32_t car = tf_walk(b, ___CAR(pair), roots, builtins, port_type, depth + 1, 0);
    id = tf_in_pair(b, car, id);
    if (keep || (top == 1 && i == 0)) tf_keep(b, id, pair, roots);
  }
  tf_spine_top = base;
  return id;
}

static int32_t tf_walk(tf_bridge* b, ___SCMOBJ x, ___SCMOBJ roots, ___SCMOBJ builtins,
                       ___SCMOBJ port_type, int depth, int top) {
  ___SCMOBJ ___temp;
  int32_t id;
  int keep = top == 1 || tf_records_identity(b);
  if (depth > TF_MAX_DEPTH) { tf_import_failed(b, TF_IMPORT_TOO_DEEP, 0); return tf_in_constant(b, TF_FALSE); }
  if (___FIXNUMP(x)) return tf_in_fixnum(b, (int64_t)___INT(x));
  if (___CHARP(x)) return tf_in_char(b, (uint32_t)___INT(x));
  if (x == ___FAL) return tf_in_constant(b, TF_FALSE);
  if (x == ___TRU) return tf_in_constant(b, TF_TRUE);
  if (x == ___NUL) return tf_in_constant(b, TF_NULL);
  if (x == ___EOF) return tf_in_constant(b, TF_EOF);
  if (x == ___VOID) return tf_in_constant(b, TF_VOID);
  if (___PAIRP(x)) return tf_walk_list(b, x, roots, builtins, port_type, depth, top);
  if (___STRINGP(x)) {
    size_t n = (size_t)___INT(___STRINGLENGTH(x));
    id = tf_in_string(b, tf_string_chars(x, n), n);
    return keep ? tf_keep(b, id, x, roots) : id;
  }
  if (___SYMBOLP(x)) {
    ___SCMOBJ name = ___FIELD(x, ___SYMKEY_NAME);
    size_t n = (size_t)___INT(___STRINGLENGTH(name));
    id = tf_in_symbol(b, tf_string_chars(name, n), n);
    return keep ? tf_keep(b, id, x, roots) : id;
  }
  if (___FLONUMP(x)) {
    id = tf_in_flonum(b, ___FLONUM_VAL(x));
    return keep ? tf_keep(b, id, x, roots) : id;
  }
  if (___BIGNUMP(x)) {
    size_t n = (size_t)___INT(___U64VECTORLENGTH(x));
    id = tf_in_bignum(b, (const uint64_t*)___BODY_AS(x, ___tSUBTYPED), n);
    return keep ? tf_keep(b, id, x, roots) : id;
  }
  if (___RATNUMP(x)) {
    int32_t num = tf_walk(b, ___FIELD(x, 0), roots, builtins, port_type, depth + 1, 0);
    int32_t den = tf_walk(b, ___FIELD(x, 1), roots, builtins, port_type, depth + 1, 0);
    id = tf_in_ratnum(b, num, den);
    return keep ? tf_keep(b, id, x, roots) : id;
  }
  if (___VECTORP(x)) {
    size_t n = (size_t)___INT(___VECTORLENGTH(x)), i;
    id = tf_in_vector(b, n);
    if (keep) tf_keep(b, id, x, roots);
    for (i = 0; i < n; ++i)
      tf_in_vector_set(b, id, i, tf_walk(b, ___VECTORREF(x, ___FIX(i)), roots, builtins, port_type, depth + 1, 0));
    return id;
  }
  if (___PROCEDUREP(x)) {
    long g, n = ___INT(___VECTORLENGTH(builtins));
    for (g = 0; g < n; ++g) {
      if (___VECTORREF(builtins, ___FIX(g)) == x) return g == n - 1 ? tf_in_string_copy(b) : tf_in_builtin(b, (int)g);
    }
    return tf_keep(b, tf_in_procedure(b), x, roots);
  }
  if (___STRUCTUREP(x)) {
    ___SCMOBJ t = ___FIELD(x, 0);
    while (___STRUCTUREP(t)) {
      if (t == port_type)
        return tf_keep(b, tf_in_object(b, ___INT(___FIELD(x, 3)) != 0, ___INT(___FIELD(x, 2)) != 0), x, roots);
      t = ___FIELD(t, 4);
    }
  }
  return tf_keep(b, tf_in_object(b, 0, 0), x, roots);
}

static int tf_push_global(tf_bridge* b, int g, ___SCMOBJ v, ___SCMOBJ roots, ___SCMOBJ builtins, ___SCMOBJ port_type) {
  int32_t id;
  int status;
  tf_begin_import(b, TF_ZONE_GLOBAL);
  id = tf_walk(b, v, roots, builtins, port_type, 0, 1);
  status = tf_end_import(b, TF_ZONE_GLOBAL);
  if (status == TF_IMPORT_OK) tf_set_global(b, g, id);
  return status;
}

/* Imports one value into the call zone; the id, or a failure below -2^30. */
static int64_t tf_import_value(tf_bridge* b, ___SCMOBJ v, ___SCMOBJ roots, ___SCMOBJ builtins, ___SCMOBJ port_type) {
  int32_t id;
  int status;
  tf_begin_import(b, TF_ZONE_CALL);
  id = tf_walk(b, v, roots, builtins, port_type, 0, 1);
  status = tf_end_import(b, TF_ZONE_CALL);
  return status == TF_IMPORT_OK ? (int64_t)id : -((int64_t)1 << 40) - status;
}

/* Imports the arguments of a call; 0, or the failure. */
static int tf_import_args(tf_bridge* b, ___SCMOBJ args, ___SCMOBJ roots, ___SCMOBJ builtins, ___SCMOBJ port_type) {
  int status;
  int position = 0;
  tf_kept = 0;
  tf_begin_import(b, TF_ZONE_CALL);
  while (___PAIRP(args)) {
    ___SCMOBJ x = ___CAR(args);
    int32_t id;
    ___SCMOBJ ___temp;
    int direct = !tf_records_identity(b);
    if (direct && ___FIXNUMP(x)) {
      tf_call_arg_fixnum(b, (int64_t)___INT(x));
      args = ___CDR(args);
      ++position;
      continue;
    }
    if (direct && (x == ___FAL || x == ___TRU || x == ___NUL)) {
      tf_call_arg_constant(b, x == ___FAL ? TF_FALSE : x == ___TRU ? TF_TRUE : TF_NULL);
      args = ___CDR(args);
      ++position;
      continue;
    }
    if (position++ == 1 && ___STRINGP(x) && direct) {
      size_t n = (size_t)___INT(___STRINGLENGTH(x));
      tf_call_arg_control_string(b, tf_string_chars(x, n), n);
      args = ___CDR(args);
      continue;
    }
    id = tf_walk(b, x, roots, builtins, port_type, 0, direct ? 2 : 1);
    if (tf_end_import(b, TF_ZONE_CALL) != TF_IMPORT_OK) break;
    tf_call_arg(b, id);
    args = ___CDR(args);
  }
  status = tf_end_import(b, TF_ZONE_CALL);
  if (status != TF_IMPORT_OK) {
    tf_drop_call_args(b);
  }
  return status;
}

static void tf_fill_string(tf_bridge* b, int32_t h, ___SCMOBJ s) {
#if ___CS == 4
  tf_out_chars(b, h, (uint32_t*)___BODY_AS(s, ___tSUBTYPED));
#else
  size_t n = (size_t)___INT(___STRINGLENGTH(s)), i;
  if (n > tf_chars_size) {
    uint32_t* grown = (uint32_t*)realloc(tf_chars, n * sizeof(uint32_t));
    if (grown == 0) return;
    tf_chars = grown;
    tf_chars_size = n;
  }
  tf_out_chars(b, h, tf_chars);
  for (i = 0; i < n; ++i) ___STRINGSET(s, ___FIX(i), ___CHR(tf_chars[i]))
#endif
}

/* The direct call: arguments in, the built-in applied, the outcome of
   tf_direct_finish (>= 0); -1 when the call must run on a fiber, -2 when it
   failed, -(10 + import failure) when an argument could not be imported.
   `st' is the thread's state vector (bridge, roots, built-ins, port type);
   `buffer' a fresh string that receives a new result string which fits in
   it, shrunk to the result's length. Every argument is a Scheme object, so
   the call converts nothing on the way in or out. Nothing here allocates in
   the Gambit heap, so no object moves while the C++ side runs. */
static ___SCMOBJ tf_call_direct(___SCMOBJ st, ___SCMOBJ g, ___SCMOBJ args, ___SCMOBJ buffer) {
  ___SCMOBJ ___temp;
  tf_bridge* b = (tf_bridge*)___CAST(void*, ___FIELD(___VECTORREF(st, ___FIX(0)), ___FOREIGN_PTR));
  int status;
  int64_t code;
  uint32_t* chars = 0;
  size_t capacity = 0;
  if (tf_any_hook(b)) return ___FIX(-1);
  status = tf_import_args(b, args, ___VECTORREF(st, ___FIX(2)), ___VECTORREF(st, ___FIX(6)),
                          ___VECTORREF(st, ___FIX(7)));
  if (status != TF_IMPORT_OK) return ___FIX(-10 - status);
  status = tf_run_direct(b, ___INT(g));
  if (status != TF_DONE) { tf_end_calls(b); return ___FIX(-2); }
#if ___CS == 4
  chars = (uint32_t*)___BODY_AS(buffer, ___tSUBTYPED);
  capacity = (size_t)___INT(___STRINGLENGTH(buffer));
#endif
  code = tf_direct_finish(b, ___PAIRP(args) && ___CAR(args) == ___FAL, chars, capacity) | (tf_kept ? 64 : 0);
  if ((code & TF_OUT_IN_BUFFER) != 0) { ___STRINGSHRINK(buffer, ___FIX(code >> 8)) }
  return ___FIX(code);
}
END_OF_C
)

(c-define-type tf-bridge (pointer "tf_bridge" tf-bridge "tf_release_bridge"))

(define tf-new (c-lambda () tf-bridge "tf_bridge_new"))
(define tf-push-global
  (c-lambda (tf-bridge int scheme-object scheme-object scheme-object scheme-object) int "tf_push_global"))
(define tf-import-value
  (c-lambda (tf-bridge scheme-object scheme-object scheme-object scheme-object) int64 "tf_import_value"))
(define tf-import-args
  (c-lambda (tf-bridge scheme-object scheme-object scheme-object scheme-object) int "tf_import_args"))
;; Applied where it is written, so the call is a direct jump.
(define-macro (tf-call-direct st g args buffer)
  `((c-lambda (scheme-object scheme-object scheme-object scheme-object) scheme-object "tf_call_direct")
    ,st ,g ,args ,buffer))
(define tf-roots-needed (c-lambda (tf-bridge) size_t "tf_roots_needed"))
(define tf-global-zone-size (c-lambda (tf-bridge) size_t "tf_global_zone_size"))
(define tf-reset-global-zone (c-lambda (tf-bridge) bool "tf_reset_global_zone"))
(define tf-any-hook (c-lambda (tf-bridge) bool "tf_any_hook"))
(define tf-run-fiber
  (c-lambda (tf-bridge int) int64
    "uint64_t job; int s = tf_run_fiber(___arg1, ___arg2, &job); ___return((int64_t)((job << 3) | (uint64_t)s));"))
(define tf-resume (c-lambda (tf-bridge int64 int64 int32) int "tf_resume"))
(define tf-cancel (c-lambda (tf-bridge int64) void "tf_cancel"))
(define tf-request-serial (c-lambda (tf-bridge) int64 "tf_request_serial"))
(define tf-end-calls (c-lambda (tf-bridge) size_t "tf_end_calls"))
(define tf-out-result (c-lambda (tf-bridge) int32 "tf_out_result"))
(define tf-out-request-procedure (c-lambda (tf-bridge) int32 "tf_out_request_procedure"))
(define tf-out-request-args (c-lambda (tf-bridge) int32 "tf_out_request_args"))
(define tf-out-global (c-lambda (tf-bridge int) int32 "tf_out_global"))
(define tf-out-kind (c-lambda (tf-bridge int32) int "tf_out_kind"))
(define tf-out-integer (c-lambda (tf-bridge int32) int64 "tf_out_integer"))
(define tf-out-flonum (c-lambda (tf-bridge int32) double "tf_out_flonum"))
(define tf-out-child (c-lambda (tf-bridge int32 size_t) int32 "tf_out_child"))
(define tf-fill-string! (c-lambda (tf-bridge int32 scheme-object) void "tf_fill_string"))
(define tf-fill-result!
  (c-lambda (tf-bridge scheme-object) void "tf_fill_string(___arg1, 0, ___arg2); tf_release_result(___arg1);"))
(define tf-changed-call-globals (c-lambda (tf-bridge) unsigned-int64 "tf_changed_call_globals"))
(define tf-call-global-exported (c-lambda (tf-bridge int) void "tf_call_global_exported"))
(define tf-pending-count (c-lambda (tf-bridge) size_t "tf_pending_count"))
(define tf-out-pending-port (c-lambda (tf-bridge size_t) int32 "tf_out_pending_port"))
(define tf-pending-flush? (c-lambda (tf-bridge size_t) bool "tf_pending_is_flush"))
(define tf-out-pending-text (c-lambda (tf-bridge size_t) int32 "tf_out_pending_text"))
(define tf-pending-clear (c-lambda (tf-bridge) void "tf_pending_clear"))
(define tf-out-error-message (c-lambda (tf-bridge) int32 "tf_out_error_message"))
(define tf-error-has-format-message (c-lambda (tf-bridge) bool "tf_error_has_format_message"))
(define tf-out-error-format-message (c-lambda (tf-bridge) int32 "tf_out_error_format_message"))

;;; The globals, bound in the formatter's load order. Each procedure of the
;;; formatter is a Gambit procedure that runs the C++ built-in of the same
;;; name; the C++ side uses its built-in directly for as long as the Gambit
;;; global still holds this procedure.

;; Evaluates its body while the file is expanded, so that the macros below
;; can use what it defines.
(define-macro (tf-at-expansion . body)
  (eval `(begin ,@body))
  '(begin))

;; The globals in index order; `format' itself comes last.
(tf-at-expansion
 (define tf-global-names
   '(format:scheme-system format:pp format:form-feed format:tab format:force-output
     format:abort format:custom-types format:char->string
     format:ascii-non-printable-charnames format:version format:destination
     format:output-buffer format:flush-output format:case-conversion
     format:error-continuation format:args format:out-str format:out-char format:error
     format:format format:parameter-characters format:format-work
     format:obj->str-padded format:num->str-padded format:pad-str obj->string
     string-upcase string-downcase string-capitalize string-capitalize-first format)))

(define-macro (tf-builtin-index name)
  (let loop ((names tf-global-names)
             (i 0))
    (if (eq? (car names) name) i (loop (cdr names) (+ i 1)))))

(define tf-global-count 31)
;; The procedures loading binds, by global index; the last slot is
;; `string-copy', which `~^' stores as the case conversion.
(define tf-builtins (make-vector (+ tf-global-count 1) #f))
(vector-set! tf-builtins tf-global-count string-copy)

(define-macro (tf-define-builtin name . params)
  `(begin
     (define ,name (lambda args (tf-run (tf-builtin-index ,name) args)))
     (vector-set! tf-builtins (tf-builtin-index ,name) ,name)))

(define format:scheme-system 'gambit)
(tf-define-builtin format:pp)
(define format:form-feed (integer->char 12))
(define format:tab (integer->char 9))
(tf-define-builtin format:force-output)
(tf-define-builtin format:abort)
(define format:custom-types '())
(tf-define-builtin format:char->string)
(define format:ascii-non-printable-charnames
  '#("nul" "soh" "stx" "etx" "eot" "enq" "ack" "bel" "bs" "ht" "nl" "vt" "np" "cr" "so" "si" "dle" "dc1"
     "dc2" "dc3" "dc4" "nak" "syn" "etb" "can" "em" "sub" "esc" "fs" "gs" "rs" "us" "space"))
(set! format:ascii-non-printable-charnames (vector-copy format:ascii-non-printable-charnames))
(define format:version "2.2")
(define format:destination #f)
(define format:output-buffer "")
(define format:flush-output #f)
(define format:case-conversion #f)
(define format:error-continuation #f)
(define format:args #f)
(tf-define-builtin format:out-str)
(tf-define-builtin format:out-char)
(tf-define-builtin format:error)
(tf-define-builtin format:format)
(define format:parameter-characters
  (list #\0 #\1 #\2 #\3 #\4 #\5 #\6 #\7 #\8 #\9 #\- #\+ #\v #\# #\'))
(tf-define-builtin format:format-work)
(tf-define-builtin format:obj->str-padded)
(tf-define-builtin format:num->str-padded)
(tf-define-builtin format:pad-str)
(tf-define-builtin obj->string)
(tf-define-builtin string-upcase)
(tf-define-builtin string-downcase)
(tf-define-builtin string-capitalize)
(tf-define-builtin string-capitalize-first)

;;; One bridge (one C++ Runtime) per Gambit thread.

(define tf-port-type (##type-super (##type-super (##type-super (##structure-type (open-output-string))))))
(let loop ()
  (if (##type-super tf-port-type)
      (begin (set! tf-port-type (##type-super tf-port-type)) (loop))))

;; state: #(bridge global-roots call-roots pushed compact? drivers builtins
;; port-type capacity), where `drivers' counts the calls of this thread whose
;; driver loop (tf-run-job) is running: a `format' called meanwhile is made
;; from within a call; `builtins' and `port-type' are there for the C code of
;; the direct call; `capacity' is the size of the string a direct call is
;; handed for its result.
(define tf-states (make-table weak-keys: #t test: eq?))
(define tf-last (cons #f #f))
(define tf-unpushed (list 'unpushed))
;; What a bridge (of any thread) last wrote into each per-call global. A
;; per-call global that still holds it was not assigned by the program, so a
;; call of another thread that wrote it is not mistaken for an assignment.
(define tf-call-written (make-vector tf-global-count tf-unpushed))

(define-macro (tf-write-call-global! st g name v)
  `(let ((value ,v))
     (set! ,name value)
     (vector-set! (vector-ref ,st 3) ,g value)
     (vector-set! tf-call-written ,g value)))

(define (tf-make-state)
  (let ((b (tf-new)))
    (if (not b) (error "format: out of memory"))
    (vector b (make-vector 64 #f) (make-vector 64 #f) (make-vector tf-global-count tf-unpushed) #f 0
            tf-builtins tf-port-type tf-min-capacity)))

(define (tf-thread-state t)
  (let ((st (or (table-ref tf-states t #f)
                (let ((st (tf-make-state))) (table-set! tf-states t st) st))))
    (set! tf-last (cons t st))
    st))

;; Inline, as the common case is one `eq?'.
(define-macro (tf-state)
  `(let ((t (current-thread)) (last tf-last))
     (if (eq? (car last) t) (cdr last) (tf-thread-state t))))

(define (tf-grow-roots st i needed)
  (let* ((old (vector-ref st i))
         (new (make-vector (max needed (* 2 (vector-length old))) #f)))
    (subvector-move! old 0 (vector-length old) new 0)
    (vector-set! st i new)))

(define (tf-push! st g v)
  (let ((status (tf-push-global (vector-ref st 0) g v (vector-ref st 1) tf-builtins tf-port-type)))
    (cond ((= status 0)
           (vector-set! (vector-ref st 3) g v)
           ;; The values a program assigned and replaced stay in the zone
           ;; until it is rebuilt from the globals that hold them now.
           (if (> (tf-global-zone-size (vector-ref st 0)) 1024) (vector-set! st 4 #t)))
          ((= status 3) (tf-grow-roots st 1 (tf-roots-needed (vector-ref st 0))) (tf-push! st g v))
          (else (error "format: a global holds a value nested too deeply or circular" g)))))

(define-macro (tf-sync-globals! st for-format)
  ;; `for-format': the call is one of `format', which sets the per-call
  ;; globals itself, so they need not be handed over first.
  ;; Every global but the last, `format'.
  (let* ((names (reverse (cdr (reverse tf-global-names))))
         (checks (let loop ((names names) (i 0))
                   (if (null? names)
                       '()
                       (cons (cons i (if (and (>= i 10) (<= i 15))
                                         `(let ((v ,(car names)))
                                            (if (not (or (eq? v (vector-ref pushed ,i))
                                                         (eq? v (vector-ref tf-call-written ,i))))
                                                (tf-push! ,st ,i v)))
                                         `(let ((v ,(car names)))
                                            (if (not (eq? v (vector-ref pushed ,i))) (tf-push! ,st ,i v)))))
                             (loop (cdr names) (+ i 1))))))
         (pick (lambda (keep?)
                 (let loop ((l checks))
                   (cond ((null? l) '())
                         ((keep? (caar l)) (cons (cdar l) (loop (cdr l))))
                         (else (loop (cdr l)))))))
         (call-state (pick (lambda (i) (and (>= i 10) (<= i 15)))))
         (others (pick (lambda (i) (not (and (>= i 10) (<= i 15)))))))
    `(let ((pushed (vector-ref ,st 3)))
       ,@others
       (if (not ,for-format) (begin ,@call-state)))))

;;; From C++ back to Gambit.

(define (tf-root st id)
  (if (>= id 0) (vector-ref (vector-ref st 1) id) (vector-ref (vector-ref st 2) (- -1 id))))

(define (tf-foreign . args) (error "format: this value of the formatter has no Gambit counterpart"))

(define (tf-export st h)
  (let ((b (vector-ref st 0)))
    (case (tf-out-kind b h)
      ((0) (tf-out-integer b h))
      ((1) (integer->char (tf-out-integer b h)))
      ((2) #f)
      ((3) #t)
      ((4) '())
      ((5) #!eof)
      ((6) (void))
      ((7) (let ((s (make-string (tf-out-integer b h)))) (tf-fill-string! b h s) s))
      ((8) (let ((s (make-string (tf-out-integer b h)))) (tf-fill-string! b h s) (string->symbol s)))
      ((9) (tf-out-flonum b h))
      ((10) (string->number (tf-export st (tf-out-child b h 0))))
      ((11) (let ((a (tf-export st (tf-out-child b h 0))))
              (cons a (tf-export st (tf-out-child b h 1)))))
      ((12) (let* ((n (tf-out-integer b h)) (v (make-vector n #f)))
              (let loop ((i 0))
                (if (< i n)
                    (begin (vector-set! v i (tf-export st (tf-out-child b h i))) (loop (+ i 1)))
                    v))))
      ((13) (tf-root st (tf-out-integer b h)))
      ((14) (vector-ref tf-builtins (tf-out-integer b h)))
      ((15) string-copy)
      ((16) (current-output-port))
      ((17) (current-error-port))
      (else tf-foreign))))

(define (tf-export-result st) (tf-export st (tf-out-result (vector-ref st 0))))

;; Writes what C++ wrote to Gambit ports, in order.
(define (tf-flush-pending! st)
  (let* ((b (vector-ref st 0)) (n (tf-pending-count b)))
    (if (> n 0)
        (begin
          (let loop ((i 0))
            (if (< i n)
                (let ((port (tf-export st (tf-out-pending-port b i))))
                  (if (tf-pending-flush? b i)
                      (force-output port)
                      (display (tf-export st (tf-out-pending-text b i)) port))
                  (loop (+ i 1)))))
          (tf-pending-clear b)))))

;; The per-call globals that C++ changed, into the Gambit globals.
(define (tf-export-call-globals! st)
  (let* ((b (vector-ref st 0)) (mask (tf-changed-call-globals b)))
    (if (not (= mask 0))
        (let loop ((g 10))
          (if (<= g 13)
              (begin
                (if (odd? (arithmetic-shift mask (- g)))
                    (let ((v (tf-export st (tf-out-global b g))))
                      (case g
                        ((10) (tf-write-call-global! st 10 format:destination v))
                        ((11) (tf-write-call-global! st 11 format:output-buffer v))
                        ((12) (tf-write-call-global! st 12 format:flush-output v))
                        (else (tf-write-call-global! st 13 format:case-conversion v)))
                      (tf-call-global-exported b g)))
                (loop (+ g 1))))))))

(define (tf-end-calls! st)
  (let ((used (tf-end-calls (vector-ref st 0))))
    (if (> used 0)
        (let ((roots (vector-ref st 2)))
          (subvector-fill! roots 0 (min used (vector-length roots)) #f)))))

(define (tf-fail st)
  (let* ((b (vector-ref st 0))
         (message (tf-export st (tf-out-error-message b))))
    (tf-flush-pending! st)
    (tf-end-calls! st)
    (tf-clear-call-roots! st)
    ;; A handler that returns makes the call return #f, as the formatter's
    ;; escape does.
    (if (tf-error-has-format-message b)
        (error message (tf-export st (tf-out-error-format-message b)))
        (error message))
    #f))

(define (tf-import-failed status)
  (error (if (= status 2)
             "format: a circular list cannot be formatted"
             "format: an argument is nested too deeply")))

;;; Calls.

;; Rebuilds the global zone from the current globals, when no call runs.
(define (tf-compact! st)
  (if (tf-reset-global-zone (vector-ref st 0))
      (begin
        (vector-set! st 4 #f)
        (subvector-fill! (vector-ref st 1) 0 (vector-length (vector-ref st 1)) #f)
        (subvector-fill! (vector-ref st 3) 0 tf-global-count tf-unpushed))))

(define (tf-run g args)
  (let ((st (tf-state)))
    (if (vector-ref st 4) (tf-compact! st))
    (if (and (fx= g 19) (fx> (vector-ref st 5) 0))
        (tf-run-within-call st args)
        (begin
          (tf-sync-globals! st (fx= g 19))
          (tf-run-direct st g args)))))

;; `format' called while a call of this thread runs (from a hook or a
;; renderer): the inner call has per-call globals of its own, and those of
;; the running call are put back when it ends, however it ends, as the C++
;; side puts back its own.
(define (tf-run-within-call st args)
  (tf-sync-globals! st #f)
  (let ((destination format:destination)
        (buffer format:output-buffer)
        (flush format:flush-output)
        (conversion format:case-conversion)
        (continuation format:error-continuation)
        (call-args format:args))
    (dynamic-wind
     (lambda () #f)
     (lambda () (tf-run-direct st 19 args))
     (lambda ()
       (tf-write-call-global! st 10 format:destination destination)
       (tf-write-call-global! st 11 format:output-buffer buffer)
       (tf-write-call-global! st 12 format:flush-output flush)
       (tf-write-call-global! st 13 format:case-conversion conversion)
       (tf-write-call-global! st 14 format:error-continuation continuation)
       (tf-write-call-global! st 15 format:args call-args)))))

;; A call that reaches no Scheme procedure runs at once, on this stack. The
;; call is handed a fresh string for its result: a result that fits is
;; copied into it by the same C call, which is what most calls to #f need.
;; The string is made inline (a `##string' of blanks, which the compiler
;; allocates without a call), in one of a few sizes chosen from the last
;; result's length.
(define-macro (tf-blank-string size)
  `(##string ,@(let loop ((i 0)) (if (= i size) '() (cons #\space (loop (+ i 1)))))))

(define-macro (tf-result-buffer capacity)
  `(case ,capacity
     ((16) (tf-blank-string 16))
     ((24) (tf-blank-string 24))
     ((32) (tf-blank-string 32))
     ((48) (tf-blank-string 48))
     ((64) (tf-blank-string 64))
     ((96) (tf-blank-string 96))
     ((128) (tf-blank-string 128))
     ((192) (tf-blank-string 192))
     (else (tf-blank-string 256))))

(define tf-min-capacity 16)

;; Room for the last result and a few more characters (a number that has
;; grown by a digit or two since).
(define-macro (tf-capacity-for length)
  `(let ((n (fx+ ,length 8)))
     (cond ((fx<= n 16) 16) ((fx<= n 24) 24) ((fx<= n 32) 32) ((fx<= n 48) 48) ((fx<= n 64) 64)
           ((fx<= n 96) 96) ((fx<= n 128) 128) ((fx<= n 192) 192) (else 256))))

(define (tf-run-direct st g args)
  (let* ((buffer (tf-result-buffer (vector-ref st 8)))
         (code (tf-call-direct st g args buffer)))
    (if (fx>= code 0)
        (let* ((kind (fxand code 15))
               (result (cond ((fx> (fxand code 128) 0) buffer)
                             ((fx= kind 0)
                              (let ((s (##make-string (fxarithmetic-shift-right code 8))))
                                (tf-fill-result! (vector-ref st 0) s)
                                s))
                             ((fx= kind 1) (list-ref args (fxarithmetic-shift-right code 8)))
                             (else (tf-export st 0)))))
          (if (fx= kind 0) (vector-set! st 8 (tf-capacity-for (fxarithmetic-shift-right code 8))))
          (if (fx= g 19)
              (begin
                (tf-write-call-global! st 15 format:args args)
                (if (and (string? result) (pair? args) (eq? (car args) #f))
                    (tf-write-call-global! st 11 format:output-buffer result))))
          (if (fx> (fxand code 32) 0) (tf-export-call-globals! st))
          (if (fx> (fxand code 16) 0) (begin (tf-flush-pending! st) (tf-end-calls (vector-ref st 0))))
          (if (fx> (fxand code 64) 0) (tf-clear-call-roots! st))
          result)
        (cond ((fx= code -1) (tf-run-job st g args))
              ((fx= code -2) (tf-fail st))
              ((fx= code -13)
               (tf-grow-roots st 2 (tf-roots-needed (vector-ref st 0)))
               (tf-run-direct st g args))
              (else (tf-end-calls! st) (tf-import-failed (fx- -10 code)))))))

;; Drops the Gambit objects a direct call kept (procedures and other objects
;; among its arguments).
(define (tf-clear-call-roots! st)
  (let ((roots (vector-ref st 2)))
    (subvector-fill! roots 0 (vector-length roots) #f)))

(define (tf-after-call! st g args result)
  (if (= g (tf-builtin-index format:format))
      (begin
        (tf-write-call-global! st 15 format:args args)
        (if (and (pair? args) (eq? (car args) #f) (string? result))
            (begin
              (tf-write-call-global! st 11 format:output-buffer result)
              (tf-call-global-exported (vector-ref st 0) 11)))))
  (tf-export-call-globals! st)
  (tf-flush-pending! st)
  (tf-end-calls! st)
  result)

(define (tf-import st v)
  (let ((id (tf-import-value (vector-ref st 0) v (vector-ref st 2) tf-builtins tf-port-type)))
    (cond ((> id (- (expt 2 40))) id)
          ((= id (- -3 (expt 2 40)))
           (tf-grow-roots st 2 (tf-roots-needed (vector-ref st 0)))
           (tf-import st v))
          (else (tf-import-failed (- (- id) (expt 2 40)))))))

;; A call that may reach Scheme procedures runs on a fiber of its own; this
;; loop makes each call of a Scheme procedure that the C++ side asks for,
;; here, in the dynamic context of the caller of `format'. Leaving the loop
;; by any escape leaves the call, which unwinds its C++ side.
(define (tf-run-job st g args)
  (let ((b (vector-ref st 0)))
    (let retry ()
      (let ((status (tf-import-args b args (vector-ref st 2) tf-builtins tf-port-type)))
        (cond ((= status 3) (tf-grow-roots st 2 (tf-roots-needed b)) (retry))
              ((> status 0) (tf-end-calls! st) (tf-import-failed status)))))
    (call-with-current-continuation
     (lambda (k)
       (let ((job #f) (state 'new))
         (dynamic-wind
          (lambda ()
            (if (eq? state 'left)
                (error "format: a continuation re-entered a format call that was left"))
            (vector-set! st 5 (fx+ (vector-ref st 5) 1)))
          (lambda ()
            (if (= g (tf-builtin-index format:format))
                (begin
                  (tf-write-call-global! st 14 format:error-continuation k)
                  (tf-write-call-global! st 15 format:args args)))
            (set! state 'running)
            (let* ((code (tf-run-fiber b g)))
              (set! job (arithmetic-shift code -3))
              (let loop ((status (bitwise-and code 7)))
                (cond ((= status 1)
                       (tf-flush-pending! st)
                       (tf-export-call-globals! st)
                       (let* ((serial (tf-request-serial b))
                              (procedure (tf-export st (tf-out-request-procedure b)))
                              (arguments (tf-export st (tf-out-request-args b)))
                              (answer (apply procedure arguments)))
                         (tf-sync-globals! st #f)
                         (let ((next (tf-resume b job serial (tf-import st answer))))
                           (if (= next 4)
                               (error "format: a Scheme procedure returned into a format call that has gone on"))
                           (loop next))))
                      ((= status 0)
                       (set! state 'done)
                       (tf-after-call! st g args (tf-export-result st)))
                      (else
                       (set! state 'done)
                       (tf-export-call-globals! st)
                       (tf-fail st))))))
          (lambda ()
            (vector-set! st 5 (fx- (vector-ref st 5) 1))
            (if (eq? state 'running)
                (begin
                  (set! state 'left)
                  (tf-cancel b job)
                  (tf-flush-pending! st)
                  (tf-end-calls! st))))))))))

;; Bound last, to the value `format:format' holds now.
(define format format:format)
