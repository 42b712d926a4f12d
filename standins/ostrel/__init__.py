"""The ostrel kit.

The platform parts of this package (``core``, ``errors``, the generic analysis in
``external`` and the local worker) are small stand-ins for the kit's platform,
which these extension modules are built against; they do only what the
extension modules and their tests need of the platform.
"""
