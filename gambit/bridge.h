/* The C entry points of the Gambit module's C++ side. The Scheme side's C
   code (which includes gambit.h) walks Gambit objects and calls these; the
   C++ side never sees a Gambit object, only ids that the Scheme side maps to
   the objects in its root vectors. */
#ifndef TILDEFMT_GAMBIT_BRIDGE_H
#define TILDEFMT_GAMBIT_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tf_bridge tf_bridge;

tf_bridge* tf_bridge_new(void);
void tf_bridge_free(tf_bridge* b);

/* Importing a Gambit value builds the C++ value and returns its id. Ids of
   the global zone are >= 0 (root index = id); ids of the call zone are < 0
   (root index = -id - 1). tf_keeps_root tells whether the Scheme side must
   store the Gambit object under the id (procedures and opaque objects
   always; other objects when identity is recorded). */
enum { TF_ZONE_GLOBAL = 0, TF_ZONE_CALL = 1 };
void tf_begin_import(tf_bridge* b, int zone);
int tf_records_identity(const tf_bridge* b);
int32_t tf_in_fixnum(tf_bridge* b, int64_t n);
int32_t tf_in_char(tf_bridge* b, uint32_t c);
enum { TF_FALSE = 0, TF_TRUE, TF_NULL, TF_EOF, TF_VOID };
int32_t tf_in_constant(tf_bridge* b, int which);
int32_t tf_in_string(tf_bridge* b, const uint32_t* chars, size_t n);
int32_t tf_in_symbol(tf_bridge* b, const uint32_t* chars, size_t n);
/* A control string: the same C++ string as the last time this text came,
   so its compiled plan is found again. */
int32_t tf_in_control_string(tf_bridge* b, const uint32_t* chars, size_t n);
int32_t tf_in_flonum(tf_bridge* b, double d);
/* Two's complement, least significant 64-bit digit first. */
int32_t tf_in_bignum(tf_bridge* b, const uint64_t* digits, size_t n);
int32_t tf_in_ratnum(tf_bridge* b, int32_t numerator, int32_t denominator);
int32_t tf_in_pair(tf_bridge* b, int32_t car, int32_t cdr);
int32_t tf_in_vector(tf_bridge* b, size_t n);
void tf_in_vector_set(tf_bridge* b, int32_t vector, size_t i, int32_t item);
/* The procedure held by a module global when loading bound it. */
int32_t tf_in_builtin(tf_bridge* b, int global);
int32_t tf_in_string_copy(tf_bridge* b);
int32_t tf_in_procedure(tf_bridge* b);
int32_t tf_in_object(tf_bridge* b, int is_output_port, int is_input_port);
/* Failures of an import: too deep, circular, or a root vector too short. */
enum { TF_IMPORT_OK = 0, TF_IMPORT_TOO_DEEP, TF_IMPORT_CIRCULAR, TF_IMPORT_ROOTS };
void tf_import_failed(tf_bridge* b, int why, size_t roots_needed);
int tf_end_import(tf_bridge* b, int zone);
size_t tf_roots_needed(const tf_bridge* b);

/* Globals and calls. */
void tf_set_global(tf_bridge* b, int global, int32_t id);
/* Values of the global zone, the current and the replaced ones. */
size_t tf_global_zone_size(const tf_bridge* b);
/* Drops the whole global zone when no call runs (1), so that the Scheme side
   hands every global over afresh; 0 while a call runs. */
int tf_reset_global_zone(tf_bridge* b);
int tf_any_hook(const tf_bridge* b);
void tf_call_arg(tf_bridge* b, int32_t id);
void tf_drop_call_args(tf_bridge* b);
/* Call arguments that need no id: immediates, and the control string. */
void tf_call_arg_fixnum(tf_bridge* b, int64_t n);
void tf_call_arg_constant(tf_bridge* b, int which);
void tf_call_arg_control_string(tf_bridge* b, const uint32_t* chars, size_t n);
enum { TF_DONE = 0, TF_REQUEST = 1, TF_FAILED = 2, TF_LEFT = 3, TF_STALE = 4 };
/* Applies the built-in of `global` to the call arguments given since the
   last call, on this stack (no Scheme procedure may be reached). */
int tf_run_direct(tf_bridge* b, int global);
/* What a direct run that succeeded left, in one word: bits 0-3 the kind of
   result (TF_OUT_FRESH_STRING: a new string, length in bits 8 and up;
   TF_OUT_ARGUMENT: call argument number bits 8 and up; TF_OUT_OTHER), bit 4
   port writes are pending, bit 5 per-call globals changed. The call zone is
   ended. */
enum { TF_OUT_FRESH_STRING = 0, TF_OUT_ARGUMENT = 1, TF_OUT_OTHER = 2 };
int64_t tf_direct_outcome(tf_bridge* b, int destination_is_false);
/* tf_direct_outcome, and a new string that fits in `capacity` characters is
   copied into `buffer` and let go of (bit 7 set), so the Scheme side needs
   no second call for it. */
enum { TF_OUT_IN_BUFFER = 128 };
int64_t tf_direct_finish(tf_bridge* b, int destination_is_false, uint32_t* buffer, size_t capacity);
/* The same on a fiber; TF_REQUEST when a Scheme procedure is to be called. */
int tf_run_fiber(tf_bridge* b, int global, uint64_t* job);
int tf_resume(tf_bridge* b, uint64_t job, uint64_t serial, int32_t result);
void tf_cancel(tf_bridge* b, uint64_t job);
uint64_t tf_request_serial(const tf_bridge* b);
int tf_jobs_running(const tf_bridge* b);
/* Ends the call zone when no job runs: its size before it was cleared. */
size_t tf_end_calls(tf_bridge* b);

/* Exporting a C++ value: handles into the export table, valid until the
   next tf_out_root. */
int32_t tf_out_result(tf_bridge* b);
int32_t tf_out_request_procedure(tf_bridge* b);
int32_t tf_out_request_args(tf_bridge* b);
int32_t tf_out_global(tf_bridge* b, int global);
enum {
  TF_K_FIXNUM = 0,
  TF_K_CHAR,
  TF_K_FALSE,
  TF_K_TRUE,
  TF_K_NULL,
  TF_K_EOF,
  TF_K_VOID,
  TF_K_STRING,
  TF_K_SYMBOL,
  TF_K_FLONUM,
  TF_K_EXACT_TEXT,
  TF_K_PAIR,
  TF_K_VECTOR,
  TF_K_ROOT,
  TF_K_BUILTIN,
  TF_K_STRING_COPY,
  TF_K_CURRENT_OUTPUT,
  TF_K_CURRENT_ERROR,
  TF_K_FOREIGN
};
int tf_out_kind(tf_bridge* b, int32_t h);
int64_t tf_out_integer(tf_bridge* b, int32_t h);
double tf_out_flonum(tf_bridge* b, int32_t h);
/* A string's (or symbol's) characters into a buffer of its length. */
void tf_out_chars(tf_bridge* b, int32_t h, uint32_t* out);
/* Lets go of the last result once the Scheme side has its copy. */
void tf_release_result(tf_bridge* b);
int32_t tf_out_child(tf_bridge* b, int32_t h, size_t i);

/* Which per-call globals changed since they were last exported: bit g. */
uint64_t tf_changed_call_globals(tf_bridge* b);
void tf_call_global_exported(tf_bridge* b, int global);

/* What C++ wrote to Gambit ports, in order, for the Scheme side to do. */
size_t tf_pending_count(const tf_bridge* b);
int32_t tf_out_pending_port(tf_bridge* b, size_t i);
int tf_pending_is_flush(const tf_bridge* b, size_t i);
int32_t tf_out_pending_text(tf_bridge* b, size_t i);
void tf_pending_clear(tf_bridge* b);

/* The last failure: its message and, for a formatter error, the
   formatter's message (empty otherwise). */
int32_t tf_out_error_message(tf_bridge* b);
int tf_error_has_format_message(const tf_bridge* b);
int32_t tf_out_error_format_message(tf_bridge* b);

#ifdef __cplusplus
}
#endif

#endif
