# The library's checked layer: its table of settings, its registry of
# metrics and prototype builders, and its refusals worded as R errors.

.checked <- new.env(parent = emptyenv())

# The table of settings, one row per setting (name: the camelCase name, the
# R argument), as a data.frame.
settingTable <- function() {
  if (is.null(.checked$table))
    .checked$table <- as.data.frame(.Call(C_pp_settingTable), stringsAsFactors = FALSE)
  .checked$table
}

# The registry: "metrics" or "builders", a list of (id, name, settings,
# routine, items) named by name.
registry <- function(kind = c("metrics", "builders")) {
  kind <- match.arg(kind)
  if (is.null(.checked[[kind]])) {
    r <- .Call(C_pp_registry, if (kind == "metrics") 1L else 2L)
    names(r) <- vapply(r, `[[`, "", "name")
    .checked[[kind]] <- r
  }
  .checked[[kind]]
}

# The values of the settings of one call, for the layer: a named list of
# double vectors (NULL leaves a setting at its default from the input).
# Only the conversion is done here; every rule is the layer's.
settingValues <- function(values) {
  values <- values[!vapply(values, is.null, logical(1))]
  for (name in names(values)) {
    v <- values[[name]]
    if (!(is.numeric(v) || is.logical(v)) || is.object(v) || !is.null(dim(v)) && length(dim(v)) > 2L)
      fail("%s must be numeric, not %s", name, class(v)[1L])
    values[[name]] <- as.double(v)
  }
  values
}

# A value as a message shows it.
shownValue <- function(v) {
  if (is.nan(v)) "NaN" else if (is.na(v)) "NA" else if (is.infinite(v)) "infinite"
  else format(v, digits = 15)
}

# Stops with the layer's refusal `r` in R's words: the argument by its R
# name, 1-based elements. `where(argument, item, point, coordinate)` names a
# point of the call's inputs; `sizes` gives nDims and nPatterns for the
# lengths of vector settings.
refuse <- function(r, routine, where, sizes = list()) {
  one <- function(i) if (is.finite(i) && i >= 0) i + 1 else NA
  at <- if (!is.na(r$setting)) {
    row <- settingTable()[settingTable()$name == r$setting, ]
    scalar <- row$shape == 1L
    if (!is.na(one(r$entry)) && !scalar) sprintf("%s: element %d", r$setting, one(r$entry)) else r$setting
  } else if (!is.na(r$argument) && r$argument %in% c("x", "y", "labels")) {
    where(r$argument, one(r$item), one(r$point), one(r$coordinate))
  } else NA
  value <- shownValue(r$value)
  msg <- switch(r$reasonName,
    not_finite = if (!is.na(r$setting) && scalar) sprintf("%s is %s; it must be a finite number", at, value)
                 else sprintf("%s is %s", at, value),
    below_range = {
      low <- row$low
      rule <- if (low == 0 && row$lowInclusive) "it must not be negative"
              else if (low == 0) "it must be positive"
              else if (row$lowInclusive) sprintf("it must be at least %s", shownValue(low))
              else sprintf("it must be more than %s", shownValue(low))
      sprintf("%s is %s; %s", at, value, rule)
    },
    above_range = sprintf("%s is %s; it must be at most %s", at, value, shownValue(row$high)),
    not_whole = sprintf("%s is %s; it must be %s", at, value,
                        if (row$type == 3L) "0 or 1 (or TRUE / FALSE)" else "a whole number"),
    length = if (row$shape == 1L) sprintf("%s must be one number, not %s", r$setting, value)
             else sprintf("%s has %s entries; expected 1 or %s", r$setting, value,
                          if (row$shape == 2L) sprintf("nDims = %s", sizes$nDims)
                          else sprintf("nPatterns = %s", sizes$nPatterns)),
    overflow = sprintf(paste0("%s: the costs, weights, times or coordinates are too large for this input: ",
                              "its sums would overflow a double (or a pair cost would be 0 * Inf); ",
                              "scale them down"), routine),
    out_of_memory = sprintf("%s: the working memory could not be had", routine),
    size = sprintf("%s: the input's sizes cannot be held in memory", routine),
    label = sprintf("%s is %s; labels are whole numbers in 1 ... nPatterns = %s", at, value, sizes$nPatterns),
    count_too_large = sprintf("%s: %s is beyond 32-bit (at most 2147483647)", at, value),
    threads = sprintf("threads is %s; it must be at least 0", value),
    sprintf("%s: %s", routine, r$text))
  stop(simpleError(msg, call = NULL))
}

# Where a point of a single train or pattern is.
pointWhere <- function(trains) function(argument, item, point, coordinate) {
  if (trains || is.na(coordinate)) sprintf("%s: %s %d", argument, if (trains) "time" else "point", point)
  else sprintf("%s: point %d, coordinate %d", argument, point, coordinate)
}

# Where a point of a collection (a list of items) is.
itemWhere <- function(trains) function(argument, item, point, coordinate) {
  head <- if (is.na(item)) argument else sprintf("%s[[%d]]", argument, item)
  if (is.na(point)) head else pointWhere(trains)(head, NA, point, coordinate)
}

# A metric's single distance through the layer: the direct sum of the
# matching, which is 1-based with NA for an unmatched point. marks: NULL or
# the integer categories of the points of x and of y.
checkedDistance <- function(metric, routine, x, y, nDims, settings, marks = NULL) {
  m <- registry("metrics")[[metric]]
  r <- .Call(C_pp_distance, m$id, as.double(x), as.double(y), as.integer(nDims), settingValues(settings),
             marks[[1L]], marks[[2L]])
  if (inherits(r, "pointproto_refusal")) refuse(r, routine, pointWhere(m$items == 1L), list(nDims = nDims))
  r$match1 <- oneBased(r$match1)
  r$match2 <- oneBased(r$match2)
  r
}
