# Scheme source files (relative to schemes/) in registration order.
set(LM_SCHEME_ORDER
)
