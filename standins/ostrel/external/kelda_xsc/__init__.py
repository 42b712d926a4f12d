"""Stand-in for the kit's Kelda XSC package (its object module lives in ``objects``)."""
